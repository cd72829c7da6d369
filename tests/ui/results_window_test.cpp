// What a teacher is told when the results window's module cannot be used: in Russian, naming
// the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include "ui/common/results_window.h"

namespace radix::ui {
namespace {

TEST(ResultsWindowModuleTest, AModuleThatCannotBeUsedIsToldInRussianByItsFile) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("radix-results.so");
    const QString broken = dir.filePath("broken/radix-results.so");
    ASSERT_TRUE(QDir(dir.path()).mkdir("broken"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
    file.close();
    // A library that loads but is not the module: one the program already has loaded.
    const QString foreign = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6";
    ASSERT_TRUE(QFile::exists(foreign));

    struct Case {
        const char* name;
        QStringList candidates;
        QString reason;
    } cases[] = {
        {"NoneExists", {missing, missing + ".2"}, "не найден модуль " + missing + ".2"},
        {"NotALibrary",
         {missing, broken},
         "не удалось загрузить модуль " + broken +
             ": файл повреждён, недоступен для чтения или ему недостаёт нужных библиотек"},
        {"AnotherLibrary",
         {foreign, broken},
         "модуль " + foreign + " не подходит к этой версии программы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(LoadResultsWindowMakerFrom(c.candidates, error), nullptr);
        EXPECT_EQ(error, c.reason);
    }
}

}  // namespace
}  // namespace radix::ui
