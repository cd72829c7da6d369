#pragma once

#include <QDialog>
#include <QString>

#include "toolkit.h"

class QLabel;

namespace radix::ui {

/// The help file, looked for in the current directory (the folder of the last chosen file).
inline const QString kHelpFileName = QStringLiteral("tavrohelp.chm");
inline const QString kWebAddress = QStringLiteral("https://radix.example.org");
inline const QString kMailAddress = QStringLiteral("radix@example.org");

/// The help command of both main windows: one request to the desktop, owned by `owner`.
void OpenHelp(Toolkit& toolkit, QWidget* owner);

/// The About window: the product, its version and the maker's contacts.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(Toolkit& toolkit, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Label4Click();
    void Label2Click();

    Toolkit& toolkit_;
};

}  // namespace radix::ui
