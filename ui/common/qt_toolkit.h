#pragma once

#include <QStringList>
#include <QUrl>

#include "ui/common/toolkit.h"

namespace radix::ui {

/// The toolkit on Qt: QMessageBox, QFileDialog and QDesktopServices, and xdg-mime for the
/// desktop's registered programs.
class QtToolkit final : public Toolkit {
public:
    MessageButton ShowMessage(QWidget* owner, const MessageRequest& request) override;
    void OpenWithDesktop(QWidget* owner, const QString& item) override;
    bool DesktopCanOpen(const QString& item) override;

protected:
    QString RunOpenDialog(QWidget* owner, const FileDialogState& dialog) override;
    QString RunSaveDialog(QWidget* owner, const FileDialogState& dialog) override;
    QStringList RunOpenFilesDialog(QWidget* owner, const FileDialogState& dialog) override;
};

/// Qt name filters for a filter of "name|pattern" pairs.
QStringList NameFilters(const QString& filter);

/// The address the desktop opens for an item: a local file for a bare name, else the
/// address itself, without the blanks a Windows shell tolerates after the scheme.
QUrl DesktopUrl(const QString& item);

}  // namespace radix::ui
