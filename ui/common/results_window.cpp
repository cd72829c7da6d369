/*
 * Finds the module that holds the results window, loads it, resolves its maker function and uses
 * that to open a window. The search goes through a list of candidate files, and the first one that
 * exists decides the outcome. Failures travel up as a null pointer with a reason in `error`, until
 * OpenResultsWindow shows the reason to the user.
 */
#include "ui/common/results_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMainWindow>
#include <cstdio>

#include "ui/common/toolkit.h"

namespace radix::ui {
namespace {

// The module is searched for exactly this string, so it must export the function under its plain C
// name.
constexpr char kMakerSymbol[] = "radix_make_results_window";

}  // namespace

QFunctionPointer LoadModuleSymbolFrom(const QStringList& candidates, const char* symbol,
                                      QString& error) {
    for (const QString& candidate : candidates) {
        // Only a missing file leads on to the next candidate. One that exists but fails to load or
        // lacks the symbol ends the search with null.
        if (!QFileInfo::exists(candidate)) {
            continue;
        }
        // Kept loaded to the end: its windows may live as long as the program.
        auto* module = new QLibrary(candidate, qApp);
        if (!module->load()) {
            error = QStringLiteral(
                        "не удалось загрузить модуль %1: файл повреждён, недоступен для чтения "
                        "или ему недостаёт нужных библиотек")
                        .arg(candidate);
            // The loader's own words are English: they stay out of the message, on the
            // terminal for whoever looks into the installation.
            std::fputs(QStringLiteral("radix: %1 (%2)\n")
                           .arg(error, module->errorString())
                           .toLocal8Bit()
                           .constData(),
                       stderr);
        } else if (QFunctionPointer found = module->resolve(symbol); found != nullptr) {
            return found;
        } else {
            error = QStringLiteral("модуль %1 не подходит к этой версии программы").arg(candidate);
        }
        // Reached only on failure; a module that gave its symbol stays owned by the application
        // object.
        delete module;
        return nullptr;
    }
    // Names the last place tried; an empty list leaves the name blank.
    error = QStringLiteral("не найден модуль %1")
                .arg(candidates.isEmpty() ? QString() : candidates.last());
    return nullptr;
}

QFunctionPointer LoadModuleSymbol(const char* symbol, QString& error) {
    // Beside the program in a build folder; in the library folder once installed.
    QDir programFolder(QCoreApplication::applicationDirPath());
    return LoadModuleSymbolFrom(
        {programFolder.filePath(QStringLiteral(RADIX_RESULTS_MODULE_NAME)),
         programFolder.filePath(
             QStringLiteral(RADIX_RESULTS_MODULE_FROM_PROGRAM "/" RADIX_RESULTS_MODULE_NAME))},
        symbol, error);
}

ResultsWindowMaker LoadResultsWindowMakerFrom(const QStringList& candidates, QString& error) {
    // The cast checks nothing: the module's function must have exactly the signature of
    // ResultsWindowMaker.
    return reinterpret_cast<ResultsWindowMaker>(
        LoadModuleSymbolFrom(candidates, kMakerSymbol, error));
}

ResultsWindowMaker LoadResultsWindowMaker(QString& error) {
    // Only a success is remembered. After a failure the next call searches again and fills `error`
    // afresh.
    static ResultsWindowMaker maker = nullptr;
    if (maker == nullptr) {
        maker = reinterpret_cast<ResultsWindowMaker>(LoadModuleSymbol(kMakerSymbol, error));
    }
    return maker;
}

QMainWindow* OpenResultsWindow(Toolkit& toolkit, const std::vector<HostPath>& files,
                               ResultsWindowMaker maker) {
    QString error;
    // A maker passed in by the caller bypasses the module search.
    if (maker == nullptr) {
        maker = LoadResultsWindowMaker(error);
    }
    if (maker == nullptr) {
        toolkit.ShowMessage(nullptr,
                            {QStringLiteral("Окно результатов открыть не удалось: %1").arg(error),
                             QStringLiteral("Ошибка"), MessageIcon::Error, Ok, Ok, Ok});
        return nullptr;
    }
    ResultsWindow* results = maker(toolkit, nullptr);
    // Shown first, so the window is already up when it asks for files or begins to read them.
    results->window()->show();
    if (files.empty()) {
        results->AskForFiles();
    } else {
        results->OpenFiles(files);
    }
    return results->window();
}

}  // namespace radix::ui
