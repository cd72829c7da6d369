#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "core/files/host_path.h"

class QMainWindow;
class QWidget;

// The results window as the rest of the program sees it. The window lives in a module of its
// own, loaded when it is first opened, so that its charts and printing cost the program's
// start nothing.
namespace radix::ui {

class Toolkit;

class ResultsWindow {
public:
    virtual QMainWindow* window() = 0;
    /// Reads the files and follows them while the window is open.
    virtual void OpenFiles(const std::vector<HostPath>& files) = 0;
    /// Asks for result files to add, as "Открыть..." does.
    virtual void AskForFiles() = 0;
    /// The same where the result file expected is not there: the dialog says so and opens
    /// in that file's folder.
    virtual void AskForMissingFile(const QString& expected) = 0;

protected:
    ~ResultsWindow() = default;
};

/// Makes a results window, not yet shown, that deletes itself when closed.
using ResultsWindowMaker = ResultsWindow* (*)(Toolkit& toolkit, QWidget* parent);

/// The module's maker, loaded the first time it is asked for; null, with the reason in
/// `error`, when the module cannot be loaded.
ResultsWindowMaker LoadResultsWindowMaker(QString& error);

/// The maker from the first of the module files `candidates` that exists; null, with a
/// Russian reason naming the file in `error`, when none exists or it cannot be loaded.
ResultsWindowMaker LoadResultsWindowMakerFrom(const QStringList& candidates, QString& error);

/// A symbol of the first of the module files `candidates` that exists; null, with a Russian
/// reason naming the file in `error`, when none exists, it cannot be loaded or lacks the symbol.
QFunctionPointer LoadModuleSymbolFrom(const QStringList& candidates, const char* symbol,
                                      QString& error);

/// A symbol of the module beside the program or in its library folder.
QFunctionPointer LoadModuleSymbol(const char* symbol, QString& error);

/// Opens a results window of its own on `files`, or asking for files when there are none, as
/// `radix --results FILE...` does. Gives the window, or null after telling the user why it
/// could not be opened.
QMainWindow* OpenResultsWindow(Toolkit& toolkit, const std::vector<HostPath>& files,
                               ResultsWindowMaker maker = nullptr);

}  // namespace radix::ui
