/*
 * Checks the dialogs, desktop look-ups and failure messages of the UI through two kinds of
 * toolkit. A scripted one is told its answers in advance and records what it was asked, while the
 * real Qt one opens live modal windows. For those, a callback is handed to WhenModal first, and
 * the toolkit call that follows blocks until the callback has closed the window. State passed in
 * by reference, such as the chosen file name, is then compared along with the returned answer.
 * Choosing a file also moves the process's current directory, so the tests that touch it share a
 * fixture that puts it back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "core/report/result_append.h"
#include "modal.h"
#include "scripted_toolkit.h"
#include "ui/common/failure_report.h"
#include "ui/common/qt_toolkit.h"
#include "ui/common/text.h"
#include "ui/start/Rezim.h"

namespace radix::ui {
namespace {

using testing::WhenModal;

// Remembers the current directory before the test body runs and returns to it afterwards. The
// destructor body runs before the members are destroyed, so the process has already left the
// temporary folder when QTemporaryDir removes it.
class RestoreCurrentDir : public ::testing::Test {
protected:
    ~RestoreCurrentDir() override { QDir::setCurrent(previous_); }
    QTemporaryDir dir;

private:
    QString previous_ = QDir::currentPath();
};

using ToolkitTest = RestoreCurrentDir;

TEST_F(ToolkitTest, ChosenFileMovesTheCurrentDirectoryToItsFolder) {
    // The folder must really exist, because a process can't change into a missing directory. The
    // file a.exm is never created: only its name matters here.
    QDir(dir.path()).mkdir("works");
    testing::ScriptedToolkit toolkit;
    FileDialogState dialog{"title", "", "", false};
    toolkit.ExpectOpen(dir.filePath("works/a.exm"));
    ASSERT_TRUE(toolkit.ChooseFileToOpen(nullptr, dialog));
    EXPECT_EQ(dialog.fileName, dir.filePath("works/a.exm"));
    // The canonical path resolves symbolic links, so the comparison still holds where the system's
    // temporary folder is reached through one.
    EXPECT_EQ(QDir::currentPath(), QDir(dir.filePath("works")).canonicalPath());

    // Cancelling keeps both the directory and the name proposed next time.
    toolkit.ExpectSave("");
    // The empty scripted name stands for a cancelled dialog. The call returns false, and the
    // recorded request shows that the earlier file name was what the dialog was offered.
    EXPECT_FALSE(toolkit.ChooseFileToSave(nullptr, dialog));
    EXPECT_EQ(dialog.fileName, dir.filePath("works/a.exm"));
    EXPECT_EQ(toolkit.dialogs.back().fileName, dir.filePath("works/a.exm"));
    EXPECT_EQ(QDir::currentPath(), QDir(dir.filePath("works")).canonicalPath());
}

TEST(NameFiltersTest, PairsBecomeQtFilters) {
    // The text is read as label and mask in turn, separated by bars, so four pieces give two
    // filters. A label that already ends in its mask is kept as it is.
    EXPECT_EQ(NameFilters("Проверочные работы (*.exm)|*.exm|Все файлы (*.*)|*.*"),
              (QStringList{"Проверочные работы (*.exm)", "Все файлы (*.*)"}));
    // Here the label lacks its mask, so it is added in brackets: Qt takes the patterns of a filter
    // from the bracketed part.
    EXPECT_EQ(NameFilters("Text|*.txt"), QStringList{"Text (*.txt)"});
    EXPECT_TRUE(NameFilters("").isEmpty());
}

TEST_F(ToolkitTest, DesktopUrls) {
    // A plain file name is resolved against the current directory, so this has to be set before
    // the expected URL is built.
    QDir::setCurrent(dir.path());
    EXPECT_EQ(DesktopUrl("tavrohelp.chm"),
              QUrl::fromLocalFile(QDir::current().absoluteFilePath("tavrohelp.chm")));
    // The scheme is matched whatever its case, and the blank after the colon is not carried into
    // the address.
    EXPECT_EQ(DesktopUrl("MailTo: teacher@example.org"), QUrl("mailto:teacher@example.org"));
    EXPECT_EQ(DesktopUrl("https://example.org/radix"), QUrl("https://example.org/radix"));
}

// The real toolkit asks the desktop's register (xdg-mime) about the item's type; here a
// stand-in register that knows one program, for the help file's type and mail addresses.
TEST_F(ToolkitTest, DesktopCanOpenWhatItsRegisterNamesAProgramFor) {
    // The script writes asked.txt by a relative name and inherits this directory, which is why the
    // log can be read from the temporary folder later.
    QDir::setCurrent(dir.path());
    QFile script(dir.filePath("xdg-mime"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script is called as "query default TYPE", so the type is its third argument. For a type
    // outside the case list it prints nothing, which must be taken as no program.
    script.write(
        "#!/bin/sh\n"
        "echo \"$@\" >> asked.txt\n"
        "case \"$3\" in\n"
        "  application/vnd.ms-htmlhelp|x-scheme-handler/mailto) echo viewer.desktop ;;\n"
        "esac\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Putting the folder in front makes this script win over an installed xdg-mime, while the rest
    // of the search path stays usable.
    qputenv("PATH", dir.path().toUtf8() + ":" + path);

    QtToolkit toolkit;
    EXPECT_TRUE(toolkit.DesktopCanOpen("tavrohelp.chm"));
    EXPECT_TRUE(toolkit.DesktopCanOpen("MailTo: teacher@example.org"));
    EXPECT_FALSE(toolkit.DesktopCanOpen("notes.txt"));
    EXPECT_FALSE(toolkit.DesktopCanOpen("https://example.org"));
    QFile asked(dir.filePath("asked.txt"));
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    // The log fixes the exact arguments, their order and one query for each call, including the
    // two that were answered with false. None of the named files exists, so the type has to come
    // from the name or the scheme.
    EXPECT_EQ(asked.readAll(),
              "query default application/vnd.ms-htmlhelp\n"
              "query default x-scheme-handler/mailto\n"
              "query default text/plain\n"
              "query default x-scheme-handler/https\n");

    // Without the register there is no known program.
    qputenv("PATH", dir.filePath("nowhere").toUtf8());
    EXPECT_FALSE(toolkit.DesktopCanOpen("tavrohelp.chm"));
    // The environment belongs to the whole process and the fixture restores only the directory, so
    // the search path is put back here for later tests.
    qputenv("PATH", path);
}

// The real message box, met as the active modal widget.
TEST(QtToolkitTest, MessageBoxShowsTheRequestAndGivesTheAnswer) {
    // One row pairs a request with the Qt box it must produce, the way the box is closed and the
    // answer expected back. In the rows closed by Esc the answer equals the request's last value:
    // Cancel for the question, Ok for a box with a single button.
    struct Case {
        const char* name;
        MessageRequest request;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;  // NoButton: close by Esc
        MessageButton answer;
    } cases[] = {
        {"Question",
         {"Вы действительно хотите выйти?", "Уверены?", MessageIcon::Question, Ok | Cancel, Ok,
          Cancel},
         QMessageBox::Question,
         QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Ok,
         Ok},
        {"QuestionEscaped",
         {"Начать выполнение работы заново?", "Уверены?", MessageIcon::Question, Ok | Cancel, Ok,
          Cancel},
         QMessageBox::Question,
         QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::NoButton,
         Cancel},
        {"Error",
         {"Заданный файл не является корректным файлом проверочной работы", "Ошибка",
          MessageIcon::Error, Ok, Ok, Ok},
         QMessageBox::Critical,
         QMessageBox::Ok,
         QMessageBox::Ok,
         Ok},
        {"SaveQuestion",
         {"Сохранить изменения?", "Администрирование", MessageIcon::Warning, Yes | No | Cancel, Yes,
          Cancel},
         QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::No,
         No},
        {"RichTextShownPlain",
         {"<b>x</b>", kApplicationTitle, MessageIcon::Error, Ok, Ok, Ok},
         QMessageBox::Critical,
         QMessageBox::Ok,
         QMessageBox::NoButton,
         Ok},
    };
    QtToolkit toolkit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion inside the callback leaves only the callback. This flag lets the loop
        // notice a box that never appeared or was of another type.
        bool seen = false;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->text(), c.request.text);
            EXPECT_EQ(box->windowTitle(), c.request.caption);
            // With plain text forced, markup in a message such as "<b>x</b>" is displayed
            // literally instead of being rendered as bold.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            // The request's own button value is translated to Qt's, then both sides are compared
            // as pointers to the same button object. For SaveQuestion, Yes must be the default
            // although the test presses No.
            EXPECT_EQ(box->defaultButton(),
                      box->button(QMessageBox::StandardButton(
                          c.request.defaultButton == Ok    ? QMessageBox::Ok
                          : c.request.defaultButton == Yes ? QMessageBox::Yes
                                                           : QMessageBox::No)));
            if (c.press == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(c.press)->click();
            }
        });
        EXPECT_EQ(toolkit.ShowMessage(nullptr, c.request), c.answer);
        EXPECT_TRUE(seen);
    }
}

TEST_F(ToolkitTest, RealOpenDialogShowsTitleFiltersAndTheLastName) {
    QtToolkit toolkit;
    FileDialogState state{"Выберите проверочную работу",
                          "Проверочные работы (*.exm)|*.exm|Все файлы (*.*)|*.*",
                          dir.filePath("last.exm"), false};
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Выберите проверочную работу");
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Проверочные работы (*.exm)", "Все файлы (*.*)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "Проверочные работы (*.exm)");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // A name for a file that does not exist is accepted: the load reports it.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        // The line edit is found by the object name it has in Qt's own file dialog; a native
        // system dialog would have no such child widget.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "last.exm");
        name->setText("missing.exm");
        // QFileDialog declares accept as protected, so it is invoked by name through the
        // meta-object system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(toolkit.ChooseFileToOpen(nullptr, state));
    // The bare name typed into the dialog comes back as an absolute path in the dialog's folder,
    // and the current directory follows it even though the file is missing.
    EXPECT_EQ(state.fileName, QDir(dir.path()).absoluteFilePath("missing.exm"));
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
}

// Run with LANG=C: the list, its sizes, types and dates, and the buttons are Russian anyway.
TEST_F(ToolkitTest, RealOpenDialogAndMessageBoxSpeakRussianWhateverTheDesktopLanguage) {
    // Must come before the dialogs are created, since they take their button and column texts from
    // the translators installed by then.
    LoadQtTranslations();
    QFile file(dir.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("123456789");
    file.close();
    // A file's type is guessed by its name alone, never by reading it.
    QFile disguised(dir.filePath("report.zzq"));
    ASSERT_TRUE(disguised.open(QIODevice::WriteOnly));
    // These bytes are the PDF signature under an extension that doesn't suggest PDF. A type
    // guessed from the content would mention PDF, which the check after the dialog rejects.
    disguised.write("%PDF-1.4\n");
    disguised.close();
    QString guessedType;
    QDateTime written = QFileInfo(file).lastModified();
    QtToolkit toolkit;
    FileDialogState state{"Выберите проверочную работу", "Все файлы (*.*)|*.*",
                          dir.filePath("notes.txt"), false};
    QStringList row;
    WhenModal([&](QWidget* modal) {
        auto* list = modal->findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        QAbstractItemModel* model = list->model();
        // The row of a file once its type is known.
        auto find = [&](const QString& file) {
            for (int i = 0; i < model->rowCount(list->rootIndex()); ++i) {
                QModelIndex name = model->index(i, 0, list->rootIndex());
                if (name.data().toString() == file &&
                    !name.siblingAtColumn(2).data().toString().isEmpty()) {
                    return name;
                }
            }
            return QModelIndex();
        };
        // qWaitFor keeps the event loop running so the model can deliver its results, for at most
        // five seconds. The index is looked up afresh afterwards, because a plain QModelIndex must
        // not be kept across model changes.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return find("notes.txt").isValid() && find("report.zzq").isValid(); }, 5000));
        QModelIndex name = find("notes.txt");
        guessedType = find("report.zzq").siblingAtColumn(2).data().toString();
        // The name, size, type and date are copied out as strings, since the model is gone once
        // the dialog has closed.
        for (int column = 0; column < 4; ++column) {
            row << name.siblingAtColumn(column).data().toString();
        }
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "Отмена");
        qobject_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(toolkit.ChooseFileToOpen(nullptr, state));
    QLocale russian(QLocale::Russian);
    EXPECT_EQ(row, (QStringList{"notes.txt", russian.formattedDataSize(9), "Текстовый документ",
                                russian.toString(written, QLocale::ShortFormat)}));
    // The expected size above comes from QLocale as well, so both sides could share a wrong
    // language. The literal word for bytes settles it.
    EXPECT_TRUE(row[1].startsWith("9 байт")) << row[1].toStdString();
    EXPECT_FALSE(guessedType.contains("PDF")) << guessedType.toStdString();

    QString cancel;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        cancel = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Ok)->click();
    });
    toolkit.ShowMessage(nullptr, {"Вы действительно хотите выйти?", "Уверены?",
                                  MessageIcon::Question, Ok | Cancel, Ok, Cancel});
    EXPECT_EQ(cancel, "Отмена");
}

TEST_F(ToolkitTest, RealSaveDialogAsksBeforeReplacingAndAddsNoExtension) {
    QtToolkit toolkit;
    // The proposed name has no extension. With an empty default suffix, Qt would leave "work" as
    // "work" when accepting it.
    FileDialogState state{"", "", dir.filePath("work"), true};
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Qt asks before replacing a file unless this option is set. Only the setting is checked:
        // the dialog is rejected, so no prompt appears.
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        dialog->reject();
    });
    EXPECT_FALSE(toolkit.ChooseFileToSave(nullptr, state));
    EXPECT_EQ(state.fileName, dir.filePath("work"));
}

TEST(FailureReportTest, ShowsTheFailureTextUnderTheApplicationTitle) {
    testing::ScriptedToolkit toolkit;
    std::string cp1251Text = ToCp1251("Не удалось записать результат в файл \"r.dat\"");
    // The exception carries CP1251 bytes while the message box takes a QString, so the expected
    // text is decoded from the same bytes.
    toolkit.ExpectMessage(FromCp1251(cp1251Text));
    // Guarded runs the callable and turns what it throws into a message, so the exception doesn't
    // reach the test. The second call shows that an ordinary runtime_error is handled the same
    // way.
    Guarded(toolkit, nullptr,
            [&] { throw ResultReportError(cp1251Text, FileFailure::System(EIO)); });
    toolkit.ExpectMessage("plain failure");
    Guarded(toolkit, nullptr, [] { throw std::runtime_error("plain failure"); });
    // The count is asserted first, because the loop below would pass without checking anything if
    // no message had been recorded.
    ASSERT_EQ(toolkit.messages.size(), 2u);
    for (const MessageRequest& request : toolkit.messages) {
        EXPECT_EQ(request.caption, kApplicationTitle);
        EXPECT_EQ(request.icon, MessageIcon::Error);
        EXPECT_EQ(request.buttons, Ok);
    }
}

}  // namespace
}  // namespace radix::ui
