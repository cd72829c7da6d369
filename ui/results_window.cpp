/*
 * Finds the module that holds the results window when one is first asked for, and opens the window
 * through the function it exports. A failure to find or load it becomes a message to the user and
 * a null window.
 */
#include "results_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMainWindow>

#include "toolkit.h"

namespace radix::ui {
namespace {

// Looked up by its plain name, so it must match the function the module exports as extern "C".
constexpr char kMakerSymbol[] = "radix_make_results_window";

}  // namespace

ResultsWindowMaker LoadResultsWindowMaker(QString& error) {
    // Set only by a successful lookup; after a failure the next call searches again.
    static ResultsWindowMaker maker = nullptr;
    if (maker != nullptr) {
        return maker;
    }
    // Beside the program in a build folder; in the library folder once installed.
    QDir programFolder(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        programFolder.filePath(QStringLiteral(RADIX_RESULTS_MODULE_NAME)),
        programFolder.filePath(
            QStringLiteral(RADIX_RESULTS_MODULE_FROM_PROGRAM "/" RADIX_RESULTS_MODULE_NAME)),
    };
    // The first file that exists decides: if it does not load or lacks the function, the other
    // place is not tried.
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate)) {
            continue;
        }
        // Kept loaded to the end: its windows may live as long as the program.
        auto* module = new QLibrary(candidate, qApp);
        maker = reinterpret_cast<ResultsWindowMaker>(module->resolve(kMakerSymbol));
        if (maker != nullptr) {
            return maker;
        }
        // Copied before the delete, since the text comes from the module object.
        error = module->errorString();
        delete module;
        return nullptr;
    }
    error = QStringLiteral("не найден модуль %1").arg(candidates[1]);
    return nullptr;
}

QMainWindow* OpenResultsWindow(Toolkit& toolkit, const std::vector<HostPath>& files,
                               ResultsWindowMaker maker) {
    QString error;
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
    results->window()->show();
    if (files.empty()) {
        results->AskForFiles();
    } else {
        results->OpenFiles(files);
    }
    return results->window();
}

}  // namespace radix::ui
