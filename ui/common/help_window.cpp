/*
 * Shows the help pages held in the program's resources, with a contents list, a word search and a
 * browser. The constructor reads the contents file, keeps each page's plain text in memory for the
 * search and opens the first page. Items in both lists carry their page's file name, and choosing
 * one goes through ShowPage to the browser, whose history signal then refreshes the back and
 * forward buttons. When Tab moves between links, the browser's signal leads to AnnounceLink, which
 * passes the link on to the screen reader.
 */
#include "ui/common/help_window.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/controls.h"
#include "ui/common/help_page_accessible.h"

namespace radix::ui {
namespace {

// The leading colon lets QFile open the resource; with "qrc" in front the same path becomes a URL.
const QString kHelpFolder = QStringLiteral(":/help/");

QString ReadHelpFile(const QString& name) {
    QFile file(kHelpFolder + name);
    // A file that does not open reads as empty: without the contents file there are no topics, and
    // a page that cannot be read has no text to find.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QUrl PageUrl(const QString& page) {
    return QUrl(QStringLiteral("qrc") + kHelpFolder + page);
}

QString PlainText(const QString& html) {
    // The document drops the tags and resolves the entities, so a search meets only the words a
    // reader sees. Lower case matches the lowered query in Search().
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().toLower();
}

QListWidget* TopicList(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

QListWidgetItem* AddTopic(QListWidget* list, const HelpTopic& topic) {
    // Giving the list to the constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(topic.title, list);
    item->setData(Qt::UserRole, topic.page);
    return item;
}

}  // namespace

std::vector<HelpTopic> HelpContents() {
    // The contents file of compiled help: each entry an object with a Name and a Local.
    static const QRegularExpression entry(
        QStringLiteral("<param name=\"Name\" value=\"([^\"]*)\">\\s*"
                       "<param name=\"Local\" value=\"([^\"]*)\">"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<HelpTopic> topics;
    const QString contents = ReadHelpFile(QStringLiteral("toc.hhc"));
    // A Name counts only when a Local follows it with nothing but white space between, so a
    // heading without a page gives no topic. Topics keep the order of the file.
    for (auto match = entry.globalMatch(contents); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        topics.push_back({found.captured(1), found.captured(2)});
    }
    return topics;
}

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("HelpBrowser");
    ShowAsDocumentToScreenReaders(this);
}

bool HelpBrowser::focusNextPrevChild(bool next) {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    // The base class also returns true when the focus has left the page for another control;
    // hasFocus() tells that from a move between links.
    if (moved && hasFocus()) {
        emit LinkFocusMoved();
    }
    return moved;
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    // For qrc:/help/student.html the path is /help/student.html, and the colon makes it a name
    // QFile can open. Returning a QString instead of bytes keeps the browser from decoding by the
    // declared charset. Other resource types, and pages that do not open, go to the base class.
    if (type == QTextDocument::HtmlResource && name.scheme() == QStringLiteral("qrc")) {
        QFile file(QLatin1Char(':') + name.path());
        if (file.open(QIODevice::ReadOnly)) {
            return QString::fromUtf8(file.readAll());
        }
    }
    return QTextBrowser::loadResource(type, name);
}

HelpWindow::HelpWindow(QWidget* owner) : QMainWindow(owner) {
    setWindowFlag(Qt::Window);
    setObjectName("HelpWindow");
    setWindowTitle(kHelpWindowTitle);
    FitOnScreen(this, {780, 540}, owner);

    back_ = new QPushButton(QStringLiteral("Назад"));
    back_->setObjectName("BackButton");
    forward_ = new QPushButton(QStringLiteral("Вперёд"));
    forward_->setObjectName("ForwardButton");
    auto* home = new QPushButton(QStringLiteral("В начало"));
    home->setObjectName("HomeButton");
    // Enter presses the focused button, as in every window of the program.
    for (QPushButton* button : {back_, forward_, home}) {
        button->setAutoDefault(true);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(home);
    buttons->addStretch();

    contents_ = TopicList("ContentsList");
    for (const HelpTopic& topic : HelpContents()) {
        AddTopic(contents_, topic);
        // Each page is read and converted here once, so typing in the search field reads no files,
        // and results come in the order of the contents.
        pages_.push_back({topic, PlainText(ReadHelpFile(topic.page))});
    }
    searchEdit_ = new QLineEdit;
    searchEdit_->setObjectName("SearchEdit");
    searchEdit_->setPlaceholderText(QStringLiteral("Слова для поиска"));
    found_ = TopicList("SearchResults");
    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(searchEdit_);
    searchLayout->addWidget(found_);
    tabs_ = new QTabWidget;
    tabs_->setObjectName("HelpTabs");
    tabs_->addTab(contents_, QStringLiteral("Содержание"));
    tabs_->addTab(searchPage, QStringLiteral("Поиск"));

    browser_ = new HelpBrowser;
    // What a screen reader says of the controls that no label describes.
    browser_->setAccessibleName(QStringLiteral("Страница справки"));
    contents_->setAccessibleName(QStringLiteral("Содержание"));
    searchEdit_->setAccessibleName(QStringLiteral("Слова для поиска"));
    found_->setAccessibleName(QStringLiteral("Найденные страницы"));
    auto* splitter = new QSplitter;
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    // Spare width goes to the page at index 1, while the tabs keep theirs.
    splitter->setStretchFactor(1, 1);
    // The two widths add up to the 780 asked for the window; the splitter fits them to the space
    // it really has.
    splitter->setSizes({230, 550});

    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName("CloseButton");
    close->setAutoDefault(true);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);

    auto* client = new QWidget;
    client->setObjectName("HelpClient");
    setCentralWidget(client);
    auto* layout = new QVBoxLayout(client);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
    layout->addLayout(closeRow);

    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* closeKeys = new QAction(this);
    closeKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    // Works whichever control of the window has the focus.
    closeKeys->setShortcutContext(Qt::WindowShortcut);
    addAction(closeKeys);
    connect(closeKeys, &QAction::triggered, this, &QWidget::close);
    connect(browser_, &HelpBrowser::LinkFocusMoved, this, [this] { AnnounceLink(); });

    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
    connect(browser_, &QTextBrowser::historyChanged, this, [this] { UpdateButtons(); });
    // Enter arrives as itemActivated and a single mouse click as itemClicked, so both signals are
    // connected, here and for the search results.
    connect(contents_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowPage(item->data(Qt::UserRole).toString()); });
    connect(contents_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ShowPage(item->data(Qt::UserRole).toString()); });
    connect(searchEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { Search(text); });
    auto showFound = [this](QListWidgetItem* item) {
        ShowPage(item->data(Qt::UserRole).toString());
        // Marks the first place of the first word on the page.
        const QStringList words = lastQuery_.split(' ', Qt::SkipEmptyParts);
        if (!words.isEmpty()) {
            // The page must be set first, because find() looks in the document then loaded. It
            // ignores case by default, so the lowered word still meets capitals.
            browser_->find(words.first());
        }
    };
    connect(found_, &QListWidget::itemActivated, this, showFound);
    connect(found_, &QListWidget::itemClicked, this, showFound);

    if (!pages_.empty()) {
        // The first page shown is also the one the home button returns to.
        ShowPage(pages_.front().topic.page);
    }
    // Sets the buttons' first state even when there was no page to show.
    UpdateButtons();
}

void HelpWindow::ShowPage(const QString& page) {
    // A topic whose Local is empty has no page to open, so the page on show stays.
    if (page.isEmpty()) {
        return;
    }
    browser_->setSource(PageUrl(page));
}

QString HelpWindow::currentPage() const {
    // Gives back the form ShowPage() takes: qrc:/help/student.html becomes student.html.
    return browser_->source().fileName();
}

void HelpWindow::Search(const QString& query) {
    // "  Base   TWO " becomes "base two", ready to be split at single spaces.
    lastQuery_ = query.simplified().toLower();
    found_->clear();
    const QStringList words = lastQuery_.split(' ', Qt::SkipEmptyParts);
    // An empty query leaves the list empty, without the line that says nothing was found.
    if (words.isEmpty()) {
        return;
    }
    // A page is listed when it contains every word, in any order and also inside longer words:
    // "bin" finds "binary".
    for (const Page& page : pages_) {
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const QString& word) { return page.text.contains(word); });
        if (all) {
            AddTopic(found_, page.topic);
        }
    }
    if (found_->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("Ничего не найдено"), found_);
        // Without flags the line can be neither selected nor activated, so it never acts as a
        // topic.
        none->setFlags(Qt::NoItemFlags);
    }
}

void HelpWindow::AnnounceLink() {
    // The keyboard's way through the links selects each one's text.
    const QTextCursor cursor = browser_->textCursor();
    QTextCursor firstCharacter(cursor);
    firstCharacter.setPosition(cursor.selectionStart() + 1);
    const QString link = cursor.hasSelection() && firstCharacter.charFormat().isAnchor()
                             ? cursor.selectedText().simplified()
                             : QString();
    // No link now and none described before, so there is nothing to change.
    if (link.isEmpty() && browser_->accessibleDescription().isEmpty()) {
        return;
    }
    // An empty description takes back the link described earlier once the keyboard is no longer on
    // one.
    browser_->setAccessibleDescription(link.isEmpty() ? QString()
                                                      : QStringLiteral("Ссылка: %1").arg(link));
    if (!link.isEmpty()) {
        TellLinkFocused(browser_, link);
    }
}

void HelpWindow::UpdateButtons() {
    back_->setEnabled(browser_->isBackwardAvailable());
    forward_->setEnabled(browser_->isForwardAvailable());
}

HelpWindow* ShowHelpWindow(QWidget* owner) {
    HelpWindow* window = owner != nullptr
                             ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly)
                             : nullptr;
    if (window == nullptr) {
        window = new HelpWindow(owner);
        // Closing only hides an owned window, which is found again on the next call and dies with
        // its owner. Without an owner each call makes a new window, so closing has to delete it.
        if (owner == nullptr) {
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
    }
    window->show();
    // An already open window may lie behind others, so it is brought forward and given the
    // keyboard.
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace radix::ui
