/*
 * Turns the raw paths returned by the virtual dialog runners into absolute ones and stores them in
 * the caller's dialog state.
 */
#include "ui/common/toolkit.h"

#include <QDir>
#include <QFileInfo>

namespace radix::ui {
namespace {

bool TakeChoice(const QString& chosen, FileDialogState& dialog) {
    if (chosen.isEmpty()) {
        return false;
    }
    // A relative path is resolved here, before the next line moves the directory it is resolved
    // against.
    dialog.fileName = QFileInfo(chosen).absoluteFilePath();
    QDir::setCurrent(QFileInfo(dialog.fileName).absolutePath());
    return true;
}

}  // namespace

bool Toolkit::ChooseFileToOpen(QWidget* owner, FileDialogState& dialog) {
    return TakeChoice(RunOpenDialog(owner, dialog), dialog);
}

bool Toolkit::ChooseFileToSave(QWidget* owner, FileDialogState& dialog) {
    return TakeChoice(RunSaveDialog(owner, dialog), dialog);
}

bool Toolkit::ChooseFilesToOpen(QWidget* owner, FileDialogState& dialog, QStringList& chosen) {
    chosen.clear();
    for (const QString& path : RunOpenFilesDialog(owner, dialog)) {
        if (!path.isEmpty()) {
            chosen << QFileInfo(path).absoluteFilePath();
        }
    }
    // After a cancel `chosen` is empty, while `dialog.fileName` keeps its proposed name.
    if (chosen.isEmpty()) {
        return false;
    }
    dialog.fileName = chosen.first();
    return true;
}

}  // namespace radix::ui
