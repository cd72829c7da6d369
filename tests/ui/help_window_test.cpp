// The program's own help window over the compiled-in help pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <memory>

#include "typing.h"
#include "ui/common/help_window.h"

namespace radix::ui {
namespace {

// The help window lives as a child of owner, so it goes with it, and each test begins without one.
// The helpers reach its parts by object name and act on them as a user would.
class HelpWindowTest : public ::testing::Test {
protected:
    HelpWindowTest() : owner(std::make_unique<QWidget>()) {}

    // A name not found is recorded as a failure and null is returned; an ASSERT cannot be used in
    // a function that returns a value.
    template <typename T>
    T* Find(const char* name) {
        T* found = help()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Looked up afresh at each call; it is null until ShowHelpWindow has been called for this
    // owner.
    HelpWindow* help() { return owner->findChild<HelpWindow*>(); }
    QString PageText() { return Find<HelpBrowser>("HelpBrowser")->toPlainText(); }
    QStringList Items(const char* list) {
        QStringList texts;
        auto* widget = Find<QListWidget>(list);
        for (int i = 0; i < widget->count(); ++i) {
            texts << widget->item(i)->text();
        }
        return texts;
    }
    // Rows count from 0. The click goes to the viewport, since that is the widget of a list that
    // takes mouse events, and visualItemRect gives its place in the viewport's coordinates. The
    // list must be on the tab in front.
    void Click(const char* list, int row) {
        auto* widget = Find<QListWidget>(list);
        QRect place = widget->visualItemRect(widget->item(row));
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, place.center());
    }

    std::unique_ptr<QWidget> owner;
};

TEST_F(HelpWindowTest, OpensOnTheFirstPageWithTheContentsInTheirOrder) {
    HelpWindow* shown = ShowHelpWindow(owner.get());
    ASSERT_EQ(shown, help());
    EXPECT_TRUE(shown->isVisible());
    // It has owner as its parent and is still a window of its own, not a panel inside it.
    EXPECT_TRUE(shown->isWindow());
    EXPECT_EQ(shown->windowTitle(), "Справка: Системы счисления: перевод и вычисления");
    EXPECT_EQ(Items("ContentsList"),
              (QStringList{"Системы счисления: перевод и вычисления", "Как выполнить работу",
                           "Как подготовить работу", "Варианты для печати",
                           "Как выставляется оценка", "Файлы программы", "Сообщения программы"}));
    EXPECT_EQ(shown->currentPage(), "index.html");
    // The pages are UTF-8 although they declare the compiled help's Windows-1251.
    EXPECT_TRUE(PageText().startsWith("Системы счисления: перевод и вычисления"))
        << PageText().left(80).toStdString();
    // Opening the first page leaves no history, so there is nowhere to go in either direction.
    EXPECT_FALSE(Find<QPushButton>("BackButton")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("ForwardButton")->isEnabled());
    // The command again raises the same window.
    EXPECT_EQ(ShowHelpWindow(owner.get()), shown);
    EXPECT_EQ(owner->findChildren<HelpWindow*>().size(), 1);
}

TEST_F(HelpWindowTest, ContentsBackAndForward) {
    ShowHelpWindow(owner.get());
    // Row 4 is the page on grades, row 1 the one for the student. The history grows to index,
    // grades, student; back lands on grades, forward on student, and there the history ends, so
    // the forward button goes grey.
    Click("ContentsList", 4);
    EXPECT_EQ(help()->currentPage(), "grades.html");
    EXPECT_TRUE(PageText().startsWith("Как выставляется оценка"));
    Click("ContentsList", 1);
    EXPECT_EQ(help()->currentPage(), "student.html");
    auto* back = Find<QPushButton>("BackButton");
    auto* forward = Find<QPushButton>("ForwardButton");
    ASSERT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(help()->currentPage(), "grades.html");
    ASSERT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(help()->currentPage(), "student.html");
    EXPECT_FALSE(forward->isEnabled());
    QTest::mouseClick(Find<QPushButton>("HomeButton"), Qt::LeftButton);
    EXPECT_EQ(help()->currentPage(), "index.html");
}

TEST_F(HelpWindowTest, SearchFindsThePagesWithEveryWord) {
    ShowHelpWindow(owner.get());
    auto* edit = Find<QLineEdit>("SearchEdit");
    // All words must be on a page, in whatever case they are typed. Results keep the order of the
    // contents. A search without a hit gives one line that says so, while a query of blanks gives
    // an empty list.
    struct Case {
        const char* query;
        QStringList found;
    } cases[] = {
        {"ПОРОГ Отлично", {"Как выставляется оценка"}},
        {"Windows-1251", {"Как подготовить работу", "Файлы программы"}},
        {"право записи", {"Как подготовить работу", "Файлы программы", "Сообщения программы"}},
        {"абракадабра", {"Ничего не найдено"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Typing adds to what the field holds, so each query starts from an empty field.
        edit->clear();
        testing::TypeText(edit, QString::fromUtf8(c.query));
        EXPECT_EQ(Items("SearchResults"), c.found);
    }
    edit->clear();
    testing::TypeText(edit, "отлично");
    ASSERT_EQ(Items("SearchResults").size(), 1);
    // The results are on the second tab. It is brought to the front before the click, which needs
    // the row laid out and visible.
    Find<QTabWidget>("HelpTabs")->setCurrentIndex(1);
    Click("SearchResults", 0);
    EXPECT_EQ(help()->currentPage(), "grades.html");
    // The word found is marked on the page.
    EXPECT_EQ(Find<HelpBrowser>("HelpBrowser")->textCursor().selectedText().toLower(), "отлично");
}

// Every link of every page leads to a page of the contents.
TEST_F(HelpWindowTest, EveryLinkLeadsToAPageOfTheContents) {
    QStringList pages;
    // The pages come from the program's own contents, so a new topic is checked without being
    // listed here. The fixed count guards against an empty list, with which the loop would check
    // nothing and pass.
    for (const HelpTopic& topic : HelpContents()) {
        pages << topic.page;
    }
    ASSERT_EQ(pages.size(), 7);
    HelpBrowser browser;
    // The capture stops at a quote or "#", so "grades.html#top" is checked as "grades.html".
    static const QRegularExpression link("href=\"([^\"#]*)");
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        // Loaded through the browser's own method, so the test reads the text the window would
        // show. No help window is needed for it.
        const QString html =
            browser.loadResource(QTextDocument::HtmlResource, QUrl("qrc:/help/" + page)).toString();
        // An empty page has no links and would pass unnoticed.
        ASSERT_FALSE(html.isEmpty());
        for (auto match = link.globalMatch(html); match.hasNext();) {
            const QString target = match.next().captured(1);
            // Addresses on the web are outside the contents and are left alone.
            if (!target.startsWith("http")) {
                EXPECT_TRUE(pages.contains(target)) << target.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace radix::ui
