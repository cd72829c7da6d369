#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace radix::ui {

enum class MessageIcon { Error, Question, Warning, Information };

/// Buttons of a message box; combined as flags in `MessageRequest::buttons`.
enum MessageButton : int { Ok = 1, Cancel = 2, Yes = 4, No = 8 };

struct MessageRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Error;
    int buttons = Ok;
    MessageButton defaultButton = Ok;
    /// Also the answer when the box is closed by its title bar.
    MessageButton escapeButton = Ok;
};

/// The lasting state of one file dialog of a window, as the dialog itself would keep it.
struct FileDialogState {
    QString title;     ///< empty: the toolkit's own
    QString filter;    ///< "Name (*.a)|*.a|Other|*.*"; empty: none
    QString fileName;  ///< proposed when shown; the chosen full path afterwards
    bool confirmOverwrite = false;
};

/// The modal services of the desktop that windows use: message boxes, file dialogs and the
/// desktop's opening of documents. Tests install a scripted one.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    virtual MessageButton ShowMessage(QWidget* owner, const MessageRequest& request) = 0;

    /// Shows the open dialog; true when a file was chosen. The current directory then moves to
    /// the chosen file's folder, which relative result and help file names rely on.
    bool ChooseFileToOpen(QWidget* owner, FileDialogState& dialog);
    /// The same for the save dialog.
    bool ChooseFileToSave(QWidget* owner, FileDialogState& dialog);
    /// The open dialog with several existing files chosen at once; true when any was. The
    /// full paths go to `chosen`, the first also to `dialog.fileName`. The current directory
    /// stays where it is: only the student's and the teacher's work dialogs move it.
    bool ChooseFilesToOpen(QWidget* owner, FileDialogState& dialog, QStringList& chosen);

    /// Asks the desktop to open a document or address with its default program, normal show
    /// state, no parameters, no folder; the answer is ignored.
    virtual void OpenWithDesktop(QWidget* owner, const QString& item) = 0;

    /// Whether the desktop has a program registered for the type of a document (a bare name
    /// in the current directory) or for the scheme of an address.
    virtual bool DesktopCanOpen(const QString& item) = 0;

protected:
    /// Give the chosen path, or an empty text when cancelled.
    virtual QString RunOpenDialog(QWidget* owner, const FileDialogState& dialog) = 0;
    virtual QString RunSaveDialog(QWidget* owner, const FileDialogState& dialog) = 0;
    /// Give the chosen paths, none when cancelled.
    virtual QStringList RunOpenFilesDialog(QWidget* owner, const FileDialogState& dialog) = 0;
};

}  // namespace radix::ui
