#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "ui/common/main_menu.h"

#include "ui/common/toolkit.h"

class QLabel;

namespace radix::ui {

/// The compiled help file, looked for in the current directory (the folder of the last chosen
/// file).
inline const QString kHelpFileName = QStringLiteral("tavrohelp.chm");
inline const QString kWebAddress = QStringLiteral("https://radix.example.org");
inline const QString kMailAddress = QStringLiteral("radix@example.org");

/// The help command of both main windows: one request to the desktop, owned by `owner`, when
/// the help file is in the current directory and the desktop has a program for it; otherwise
/// the help window of `owner`.
void OpenHelp(Toolkit& toolkit, QWidget* owner);

/// The object names of a main window's "Справка" menu and its items.
struct HelpMenuNames {
    const char* menu;
    const char* help;
    const char* separator;
    const char* about;
};

/// Adds "Справка" with "Вызов справки", a separator and "О программе..." (the About window that
/// `aboutBox` gives at that moment, shown modally).
void AddHelpMenu(MainMenu& menu, const HelpMenuNames& names, Toolkit& toolkit, QWidget* owner,
                 std::function<QDialog*()> aboutBox);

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
