#include "ui/common/about.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include "ui/common/controls.h"
#include "ui/common/failure_report.h"
#include "ui/common/help_window.h"
#include "ui/common/link_label.h"
#include "ui/common/text.h"

namespace radix::ui {
namespace {

QLabel* AddPicture(QWidget* parent, const char* name, const QString& resource, int x, int y,
                   int width, int height) {
    QLabel* picture = AddFixedLabel(parent, name, QString(), x, y, width, height, false);
    // Drawn unscaled from the top left corner, clipped by the frame.
    picture->setPixmap(QPixmap(resource));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return picture;
}

}  // namespace

void OpenHelp(Toolkit& toolkit, QWidget* owner) {
    // The compiled help that a teacher put beside the works goes to the desktop's viewer;
    // without the file or a viewer for it, the same pages show in the program's own window.
    if (QFileInfo(QDir::current().filePath(kHelpFileName)).isFile() &&
        toolkit.DesktopCanOpen(kHelpFileName)) {
        toolkit.OpenWithDesktop(owner, kHelpFileName);
    } else {
        ShowHelpWindow(owner);
    }
}

void AddHelpMenu(MainMenu& menu, const HelpMenuNames& names, Toolkit& toolkit, QWidget* owner,
                 std::function<QDialog*()> aboutBox) {
    QMenu* help = menu.AddMenu(names.menu, QStringLiteral("&Справка"));
    QAction* call = menu.AddItem(help, names.help, QStringLiteral("&Вызов справки"));
    ConnectGuarded(toolkit, owner, call, &QAction::triggered,
                   [&toolkit, owner] { OpenHelp(toolkit, owner); });
    // F1 as on any desktop, from every main window; the menu item itself shows no shortcut.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), owner);
    key->setObjectName("HelpKey");
    QObject::connect(key, &QShortcut::activated, call, &QAction::trigger);
    menu.AddSeparator(help, names.separator);
    ConnectGuarded(toolkit, owner,
                   menu.AddItem(help, names.about, QStringLiteral("&О программе...")),
                   &QAction::triggered, [aboutBox] {
                       if (QDialog* box = aboutBox()) {
                           box->exec();
                       }
                   });
}

TAboutBox::TAboutBox(Toolkit& toolkit, QWidget* parent) : QDialog(parent), toolkit_(toolkit) {
    SetUpFixedDialog(this, "AboutBox", QStringLiteral("О программе"), 241, 166);
    CentreOnScreen(this);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(8, 8, 225, 123);
    // A lowered outer and a raised inner bevel: an etched frame.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    const QString banner = QStringLiteral("Radix: 255 = FF (16), 1010 + 11 = 1101 (2)");
    AddPicture(panel, "Image2", QStringLiteral(":/radix/banner.png"), 8, 8, 209, 41)
        ->setAccessibleName(banner);
    AddPicture(panel, "Image1", QStringLiteral(":/radix/icon.png"), 16, 56, 33, 33)
        ->setAccessibleName(QStringLiteral("Значок программы"));
    // On opening a screen reader tells the window's texts of three words or more, and no
    // picture: the name with the version says what the banner shows too.
    AddLabel(panel, "Label1", QStringLiteral("Radix ") + kProgramVersion, 56, 56)
        ->setAccessibleName(
            QStringLiteral("Radix, версия %1. На эмблеме: %2").arg(kProgramVersion, banner));
    auto* web = new LinkLabel(kWebAddress, panel);
    web->setObjectName("Label4");
    web->move(72, 72);
    AddLabel(panel, "Label5", QStringLiteral("E-Mail:"), 64, 88);
    auto* mail = new LinkLabel(kMailAddress, panel);
    mail->setObjectName("Label2");
    mail->move(104, 88);
    AddLabel(panel, "Label3", QStringLiteral("© 2026 Radix"), 80, 104);

    QPushButton* ok = AddButton(this, "OKButton", QStringLiteral("OK"), 84, 136, 75, 25);
    ok->setDefault(true);
    // The links come before OK in the Tab order; the dialog opens on OK all the same.
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FitTexts(this);
    ConnectGuarded(toolkit_, this, web, &LinkLabel::clicked, [this] { Label4Click(); });
    ConnectGuarded(toolkit_, this, mail, &LinkLabel::clicked, [this] { Label2Click(); });
}

void TAboutBox::Label4Click() {
    toolkit_.OpenWithDesktop(this, kWebAddress);
}

void TAboutBox::Label2Click() {
    toolkit_.OpenWithDesktop(this, QStringLiteral("MailTo: ") + kMailAddress);
}

// There is no cancel button, so Esc does nothing.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::closeEvent(QCloseEvent* event) {
    event->accept();
    done(QDialog::Rejected);
}

}  // namespace radix::ui
