#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>

#include "modal.h"
#include "scripted_toolkit.h"
#include "typing.h"
#include "ui/start/Rezim.h"
#include "ui/student/Per1.h"
#include "ui/student/Work.h"

namespace radix::testing {

/// The program's five windows on a scripted toolkit, with a folder of work files, and a spy
/// on the end of the program.
/// Public, so that tables of cases can act through it.
class ProgramTest : public ::testing::Test {
public:
    ProgramTest() {
        // A home of the test's own: a report kept in the documents folder lands there.
        qputenv("HOME", home().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home() + "/.config").toLocal8Bit());
        BuildWindows();
    }

    /// The windows anew, as at the start of the program.
    void BuildWindows() {
        windows = std::make_unique<ui::ProgramWindows>(toolkit);
        programEnds = 0;
        QObject::connect(windows->modeDialog(), &QDialog::finished, [this] { ++programEnds; });
    }
    ~ProgramTest() override {
        windows.reset();
        QDir::setCurrent(previousDir_);
        qputenv("HOME", previousHome_);
        qputenv("XDG_CONFIG_HOME", previousConfig_);
    }

    QString home() const { return dir.filePath("home"); }
    /// The documents folder of the test's home.
    QString documents() const { return home() + "/Documents"; }

    /// A work whose maxima are all 0, so that every answer is "0".
    QString MakeWork(const QString& name, std::array<int, 15> counts,
                     std::array<int, 4> thresholds = {},
                     const QString& resultFile = QStringLiteral("result.dat")) {
        QByteArray bytes;
        for (int count : counts) {
            bytes += QByteArray::number(count) + "\r\n0\r\n";
        }
        for (int threshold : thresholds) {
            bytes += QByteArray::number(threshold) + "\r\n";
        }
        bytes += resultFile.toUtf8() + "\r\n";
        return WriteFile(name, bytes);
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    }
    QByteArray ReadFile(const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    template <typename T = QWidget>
    T* Find(QWidget* window, const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    ui::TForm1* form1() { return windows->form1(); }
    ui::TOKBottomDlg1* parameters() { return windows->parameters(); }
    QString Text(const char* name) {
        auto* label = Find<QLabel>(form1(), name);
        return label != nullptr ? label->text() : QString();
    }
    QString ButtonText() { return Find<QPushButton>(form1(), "Button1")->text(); }

    /// Types the student's data into the Parameters dialog when it opens and presses OK.
    void FillParametersWhenShown(const QString& surname, const QString& firstName,
                                 const QString& classGroup) {
        WhenModal([=](QWidget* dialog) {
            TypeText(dialog->findChild<QLineEdit*>("Edit1"), surname);
            TypeText(dialog->findChild<QLineEdit*>("Edit2"), firstName);
            TypeText(dialog->findChild<QLineEdit*>("Edit3"), classGroup);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
    }

    /// The student mode from the mode dialog: data typed, then `work` chosen (empty: cancel).
    /// `thenExpect` scripts what follows the choice of the file.
    void StartStudentMode(const QString& work, const QString& surname = "Иванов",
                          const QString& firstName = "Иван", const QString& classGroup = "7А",
                          const std::function<void()>& thenExpect = {}) {
        windows->modeDialog()->show();
        FillParametersWhenShown(surname, firstName, classGroup);
        toolkit.ExpectOpen(work);
        if (thenExpect) {
            thenExpect();
        }
        QTest::keyClick(windows->modeDialog(), Qt::Key_Return);
        ASSERT_TRUE(toolkit.AllAnswered());
    }

    /// Types an answer and presses Enter in the answer field.
    void Answer(const QString& text) {
        auto* edit = Find<QLineEdit>(form1(), "Edit1");
        TypeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    void Trigger(QWidget* window, const char* action) {
        auto* item = window->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }

    QTemporaryDir dir;
    ScriptedToolkit toolkit;
    std::unique_ptr<ui::ProgramWindows> windows;
    int programEnds = 0;  ///< how often the mode dialog closed, which ends the program

private:
    QString previousDir_ = QDir::currentPath();
    QByteArray previousHome_ = qgetenv("HOME");
    QByteArray previousConfig_ = qgetenv("XDG_CONFIG_HOME");
};

}  // namespace radix::testing
