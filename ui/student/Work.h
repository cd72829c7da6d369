#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "core/report/student_info.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace radix::ui {

/// The Parameters dialog: holds the student's data as the texts of its three fields.
class TOKBottomDlg1 : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg1(QWidget* parent = nullptr);

    /// The three texts as they stand now, in Windows-1251.
    StudentInfo Info() const;
    /// True when each of the three texts holds at least one character.
    bool AllFieldsFilled() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void CancelBtnClick();

    std::array<QLineEdit*, 3> fields_{};
    std::array<QString, 3> savedStudentInfo_;
    QPushButton* OKBtn_ = nullptr;
    QPushButton* CancelBtn_ = nullptr;
    bool closingByFrame_ = false;
};

}  // namespace radix::ui
