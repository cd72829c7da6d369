/*
 * Shows message boxes and file dialogs and opens items with Qt's classes, turning the program's
 * request types into Qt's and the answers back. The three file dialog methods share RunFileDialog,
 * which sets up a dialog, runs it modally and gives the chosen paths, with a proxy model and an
 * icon provider adjusting what its list shows. OpenWithDesktop and DesktopCanOpen both pass the
 * item through DesktopUrl, so the check and the opening concern the same address.
 */
#include "ui/common/qt_toolkit.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace radix::ui {
namespace {

QMessageBox::StandardButton ToQt(MessageButton button) {
    switch (button) {
        case Cancel:
            return QMessageBox::Cancel;
        case Yes:
            return QMessageBox::Yes;
        case No:
            return QMessageBox::No;
        // Ok leaves the switch for the return below, which also serves a value outside the cases.
        case Ok:
            break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Error:
            break;
    }
    return QMessageBox::Critical;
}

// Qt's file model formats sizes and dates in the system's locale, whatever the program's is;
// this gives them in the program's own.
class FileListInProgramLocale final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Replaces the display text of the size and date columns only; other roles and columns pass
    // through unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole) {
            return QIdentityProxyModel::data(index, role);
        }
        QModelIndex source = mapToSource(index);
        switch (index.column()) {
            case kSizeColumn:
                // A folder gets an empty size; a file's byte count is formatted by the default
                // QLocale, which is the program's.
                return files->isDir(source) ? QString()
                                            : QLocale().formattedDataSize(files->size(source));
            case kDateColumn:
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            default:
                return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // Column positions as QFileSystemModel lays them out: name 0, size 1, type 2, date 3.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

// Guesses a file's type by its name alone: guessing by content reads every file listed, and a
// special file (in /proc, say) can block the read for ever.
class TypeByNameIconProvider final : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        // Whatever is not a regular file gets a stock icon, with no type lookup at all.
        if (!info.isFile()) {
            return QFileIconProvider::icon(info.isDir() ? Folder : File);
        }
        QMimeType type = MimeType(info);
        // Tries the type's own theme icon, then its generic one, then the stock file icon, so a
        // sparse theme still yields something.
        return QIcon::fromTheme(type.iconName(),
                                QIcon::fromTheme(type.genericIconName(), icon(File)));
    }
    using QFileIconProvider::icon;

    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::type(info);
        }
        QMimeType type = MimeType(info);
        // A type without a description is shown by its MIME name instead of a blank.
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    static QMimeType MimeType(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

QStringList RunFileDialog(QWidget* owner, const FileDialogState& state,
                          QFileDialog::AcceptMode mode,
                          QFileDialog::FileMode fileMode = QFileDialog::AnyFile) {
    // Made first, so that it outlives the dialog that uses it.
    TypeByNameIconProvider icons;
    QFileDialog dialog(owner, state.title);
    dialog.setObjectName(mode == QFileDialog::AcceptOpen ? "OpenDialog" : "SaveDialog");
    // Qt's own dialog, not the desktop's: the one whose list the program can put in Russian.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new FileListInProgramLocale(&dialog));
    dialog.setAcceptMode(mode);
    // With the default AnyFile, an open dialog also accepts a typed name that does not exist; only
    // ExistingFiles demands existing files, and it allows several.
    dialog.setFileMode(fileMode);
    // Qt's option is the negative of the request's flag, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !state.confirmOverwrite);
    // A name typed without an extension gets that of the first filter, "*.csv" say.
    static const QRegularExpression firstPattern(QStringLiteral("^[^|]*\\|\\*\\.(\\w+)(\\||$)"));
    // "Tables|*.csv|All|*.*" gives "csv". A first pattern of "*.*" or "*.csv;*.txt" does not
    // match, and then no suffix is added.
    if (QRegularExpressionMatch match = firstPattern.match(state.filter);
        match.hasMatch() && mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(match.captured(1));
    }
    if (!state.filter.isEmpty()) {
        dialog.setNameFilters(NameFilters(state.filter));
    }
    if (!state.fileName.isEmpty()) {
        dialog.selectFile(state.fileName);
    }
    // Cancelling gives an empty list, which FirstOf turns into an empty string for the single-file
    // methods.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles();
}

QString FirstOf(const QStringList& paths) {
    return paths.isEmpty() ? QString() : paths.first();
}

}  // namespace

QStringList NameFilters(const QString& filter) {
    QStringList parts = filter.split('|');
    QStringList filters;
    // Takes the parts two at a time: "Text|*.txt|All|*.*" becomes "Text (*.txt)" and "All (*.*)".
    // The bound i + 1 drops a last name that has no pattern, and makes an empty filter give an
    // empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString& pattern = parts[i + 1];
        // Qt reads the patterns from the parentheses of the name.
        filters << (name.endsWith("(" + pattern + ")") ? name : name + " (" + pattern + ")");
    }
    return filters;
}

QUrl DesktopUrl(const QString& item) {
    // The scheme needs at least two characters before the colon, so a drive-like "C:" is taken as
    // part of a file name. "MAILTO:  name" becomes "mailto:name".
    static const QRegularExpression scheme("^([A-Za-z][A-Za-z0-9+.-]+):\\s*");
    QRegularExpressionMatch match = scheme.match(item);
    if (match.hasMatch()) {
        return QUrl(match.captured(1).toLower() + ":" + item.mid(match.capturedLength()));
    }
    // A relative name is resolved against the current folder at the time of the call.
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(item));
}

MessageButton QtToolkit::ShowMessage(QWidget* owner, const MessageRequest& request) {
    QMessageBox box(ToQt(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    owner);
    // Keeps Qt from reading markup in the text, so "<b>" appears as typed.
    box.setTextFormat(Qt::PlainText);
    // The request's buttons are a set of bits, tested one by one. They must be added before the
    // default and escape buttons are set, because both are looked up among the buttons the box
    // already has.
    for (MessageButton button : {Ok, Yes, No, Cancel}) {
        if (request.buttons & button) {
            box.addButton(ToQt(button));
        }
    }
    box.setDefaultButton(ToQt(request.defaultButton));
    box.setEscapeButton(box.button(ToQt(request.escapeButton)));
    int answer = box.exec();
    for (MessageButton button : {Ok, Yes, No, Cancel}) {
        if (answer == ToQt(button)) {
            return button;
        }
    }
    // Reached when the box ends with a result that is none of the four buttons; it then counts as
    // the escape answer.
    return request.escapeButton;
}

void QtToolkit::OpenWithDesktop(QWidget*, const QString& item) {
    QDesktopServices::openUrl(DesktopUrl(item));
}

// Finds the item's MIME type, or for another address a pseudo-type such as
// "x-scheme-handler/mailto", and asks xdg-mime which program is the default for it. The caller is
// blocked meanwhile.
bool QtToolkit::DesktopCanOpen(const QString& item) {
    const QUrl url = DesktopUrl(item);
    const QString type = url.isLocalFile()
                             ? QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name()
                             : QStringLiteral("x-scheme-handler/") + url.scheme();
    // Qt asks xdg-open to open a document and cannot tell whether any program took it; the
    // desktop's own register says whether one would.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), type});
    // Three seconds is the limit. A program that cannot be started also ends here, so a desktop
    // without xdg-mime gives false. The second wait lets the killed process end before its
    // QProcess is destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // Success with empty output means that no program is registered, so the exit code alone is not
    // enough.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

QString QtToolkit::RunOpenDialog(QWidget* owner, const FileDialogState& dialog) {
    return FirstOf(RunFileDialog(owner, dialog, QFileDialog::AcceptOpen));
}

QString QtToolkit::RunSaveDialog(QWidget* owner, const FileDialogState& dialog) {
    return FirstOf(RunFileDialog(owner, dialog, QFileDialog::AcceptSave));
}

QStringList QtToolkit::RunOpenFilesDialog(QWidget* owner, const FileDialogState& dialog) {
    return RunFileDialog(owner, dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

}  // namespace radix::ui
