#pragma once

#include <QMainWindow>
#include <QString>
#include <QTextBrowser>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// The program's own help window, over the help pages compiled into the program.
namespace radix::ui {

/// The help window's caption.
inline const QString kHelpWindowTitle =
    QStringLiteral("Справка: Системы счисления: перевод и вычисления");

/// One entry of the help's contents.
struct HelpTopic {
    QString title;
    QString page;  ///< the page's file name, such as "student.html"
};

/// The help's contents, from the same contents file the compiled help is built from.
std::vector<HelpTopic> HelpContents();

/// A browser that reads the help pages as UTF-8, whatever charset they declare for the
/// compiled help.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    /// Tab or Shift+Tab moved the keyboard to another link of the page.
    void LinkFocusMoved();

protected:
    bool focusNextPrevChild(bool next) override;
};

/// Contents, back and forward, search over every page, and the page itself. Esc, Ctrl+W and
/// "Закрыть" close it, so the keyboard alone leaves it where no window manager would.
class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* owner = nullptr);

    /// Shows a page of the help by its file name.
    void ShowPage(const QString& page);
    /// The page shown, by its file name.
    QString currentPage() const;

private:
    void Search(const QString& query);
    void UpdateButtons();
    /// Tells a screen reader the link the keyboard is now on.
    void AnnounceLink();

    struct Page {
        HelpTopic topic;
        QString text;  ///< plain text, lower case, for the search
    };
    std::vector<Page> pages_;
    HelpBrowser* browser_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QListWidget* contents_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    QListWidget* found_ = nullptr;
    QString lastQuery_;
};

/// Shows the help window of `owner`, made on first use and kept with it.
HelpWindow* ShowHelpWindow(QWidget* owner);

}  // namespace radix::ui
