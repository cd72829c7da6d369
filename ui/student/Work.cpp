/*
 * Builds a dialog whose three text fields are themselves the store of the student's data, and
 * settles which ways of closing undo an edit. Each time the program shows it, the current texts
 * are saved; OK leaves the fields as edited, while cancelling writes the saved texts back. Esc and
 * the title bar both arrive at reject(), and closingByFrame_ tells them apart.
 */
#include "ui/student/Work.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

#include "ui/common/controls.h"
#include "ui/common/text.h"

namespace radix::ui {

TOKBottomDlg1::TOKBottomDlg1(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "OKBottomDlg1", QStringLiteral("Параметры"), 313, 214);

    auto* pages = new QTabWidget(this);
    pages->setObjectName("XPPageControl1");
    pages->setGeometry(16, 8, 289, 161);
    auto* page = new QWidget;
    page->setObjectName("XPTabSheet1");
    pages->addTab(page, QStringLiteral("Учащийся"));

    page->setAccessibleName(QStringLiteral("Учащийся"));
    fields_[0] = AddEdit(page, "Edit1", 8, 32, 121, 21);
    AddLabel(page, "Label1", QStringLiteral("Фамилия"), 8, 16)->setBuddy(fields_[0]);
    fields_[1] = AddEdit(page, "Edit2", 152, 32, 121, 21);
    AddLabel(page, "Label2", QStringLiteral("Имя"), 152, 16)->setBuddy(fields_[1]);
    fields_[2] = AddEdit(page, "Edit3", 8, 80, 121, 21);
    AddLabel(page, "Label3", QStringLiteral("Класс/Группа"), 8, 64)->setBuddy(fields_[2]);

    OKBtn_ = AddButton(this, "OKBtn", QStringLiteral("OK"), 79, 180, 75, 25);
    OKBtn_->setDefault(true);
    CancelBtn_ = AddButton(this, "CancelBtn", QStringLiteral("Отмена"), 167, 180, 75, 25);
    connect(OKBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn_, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    SetTabCycle({OKBtn_, CancelBtn_, pages, fields_[0], fields_[1], fields_[2]});
    FitTexts(this);
}

// The order of the fields is the order of StudentInfo's members, so the two must change together.
StudentInfo TOKBottomDlg1::Info() const {
    return {ToCp1251(fields_[0]->text()), ToCp1251(fields_[1]->text()),
            ToCp1251(fields_[2]->text())};
}

// Texts are not trimmed: a single space counts as filled.
bool TOKBottomDlg1::AllFieldsFilled() const {
    return std::all_of(fields_.begin(), fields_.end(),
                       [](const QLineEdit* field) { return !field->text().isEmpty(); });
}

void TOKBottomDlg1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored.
    // Saving then would replace the texts to go back to with half-finished edits.
    if (!event->spontaneous()) {
        CentreOnScreen(this);
        FormShow();
    }
}

void TOKBottomDlg1::FormShow() {
    fields_[0]->setFocus();
    for (size_t i = 0; i < fields_.size(); ++i) {
        savedStudentInfo_[i] = fields_[i]->text();
    }
}

void TOKBottomDlg1::CancelBtnClick() {
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setText(savedStudentInfo_[i]);
    }
    // Names the base class on purpose: the override of reject() would call this method again
    // without end.
    QDialog::reject();
}

// Esc and the "Отмена" button put the texts back; the title bar's close button keeps them.
void TOKBottomDlg1::reject() {
    if (closingByFrame_) {
        QDialog::reject();
    } else {
        CancelBtnClick();
    }
}

void TOKBottomDlg1::closeEvent(QCloseEvent* event) {
    // The base closeEvent calls the virtual reject() of a visible dialog, so the flag must be set
    // before it and cleared after, or a later Esc would keep the edits.
    closingByFrame_ = true;
    QDialog::closeEvent(event);
    closingByFrame_ = false;
}

}  // namespace radix::ui
