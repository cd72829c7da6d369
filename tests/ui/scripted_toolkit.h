#pragma once

#include <gtest/gtest.h>

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include "ui/common/toolkit.h"
#include "ui/common/toolkit_printer.h"

// Readable QString values in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace radix::testing {

/// A toolkit that answers each message box and file dialog as the test scripted it, records
/// what was asked, and fails the test on anything it did not expect.
class ScriptedToolkit : public ui::Toolkit, public ui::PrinterDialog {
public:
    struct Step {
        enum Kind { Message, Open, Save, OpenFiles, Print, Preview } kind;
        /// The message's text; for dialogs the chosen file, empty for Cancel; for the print
        /// dialog the PDF file the printer is set to write, empty for Cancel.
        QString text;
        ui::MessageButton answer = ui::Ok;
        std::function<void()> during;  ///< runs while the box or dialog is "open"
        bool partial = false;          ///< the message's text need only contain `text`
        QStringList files;             ///< chosen in a dialog of several files
    };

    ~ScriptedToolkit() override { ExpectAllAnswered(); }

    void ExpectMessage(const QString& text, ui::MessageButton answer = ui::Ok,
                       std::function<void()> during = {}) {
        steps_.push_back({Step::Message, text, answer, std::move(during), false, {}});
    }
    void ExpectMessageContaining(const QString& fragment, ui::MessageButton answer = ui::Ok) {
        steps_.push_back({Step::Message, fragment, answer, {}, true, {}});
    }
    /// An open dialog in which `chosen` is picked; an empty text cancels it.
    void ExpectOpen(const QString& chosen, std::function<void()> during = {}) {
        steps_.push_back({Step::Open, chosen, ui::Ok, std::move(during), false, {}});
    }
    void ExpectSave(const QString& chosen, std::function<void()> during = {}) {
        steps_.push_back({Step::Save, chosen, ui::Ok, std::move(during), false, {}});
    }
    /// An open dialog of several files in which `chosen` are picked; none cancels it.
    void ExpectOpenFiles(const QStringList& chosen) {
        steps_.push_back({Step::OpenFiles, chosen.join(' '), ui::Ok, {}, false, chosen});
    }
    /// The print dialog, accepted with the printer writing a PDF to `pdfFile`; empty cancels.
    void ExpectPrint(const QString& pdfFile) {
        steps_.push_back({Step::Print, pdfFile, ui::Ok, {}, false, {}});
    }
    /// The print preview, its pages written as a PDF to `pdfFile`.
    void ExpectPreview(const QString& pdfFile) {
        steps_.push_back({Step::Preview, pdfFile, ui::Ok, {}, false, {}});
    }
    void ExpectAllAnswered() {
        for (const Step& step : steps_) {
            ADD_FAILURE() << "never shown: " << KindName(step.kind) << " "
                          << step.text.toStdString();
        }
        steps_.clear();
    }
    bool AllAnswered() const { return steps_.empty(); }

    ui::MessageButton ShowMessage(QWidget* owner, const ui::MessageRequest& request) override {
        messages.push_back(request);
        messageOwners.push_back(owner);
        Step step = Next(Step::Message, request.text);
        if (step.kind != Step::Message) {
            return request.escapeButton;
        }
        if (step.partial) {
            EXPECT_TRUE(request.text.contains(step.text)) << request.text.toStdString();
        } else {
            EXPECT_EQ(request.text.toStdString(), step.text.toStdString());
        }
        Run(step);
        return step.answer;
    }
    void OpenWithDesktop(QWidget* owner, const QString& item) override {
        opened.push_back(item);
        openedOwners.push_back(owner);
    }
    bool DesktopCanOpen(const QString& item) override {
        askedCanOpen.push_back(item);
        return desktopCanOpen;
    }

    /// The answer to whether the desktop has a program for a document or address.
    bool desktopCanOpen = true;
    std::vector<QString> askedCanOpen;

    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
        Step step = Next(Step::Print, QStringLiteral("print"));
        if (step.kind != Step::Print || step.text.isEmpty()) {
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(step.text);
        return true;
    }

    void ShowPreview(QWidget*, QPrinter& printer,
                     const std::function<void(QPrinter&)>& paint) override {
        Step step = Next(Step::Preview, QStringLiteral("preview"));
        if (step.kind != Step::Preview) {
            return;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(step.text);
        paint(printer);
    }

    std::vector<ui::MessageRequest> messages;
    std::vector<QWidget*> messageOwners;
    std::vector<ui::FileDialogState> dialogs;  ///< as each dialog was shown
    std::vector<QString> opened;
    std::vector<QWidget*> openedOwners;

protected:
    QString RunOpenDialog(QWidget*, const ui::FileDialogState& dialog) override {
        return RunDialog(Step::Open, dialog);
    }
    QString RunSaveDialog(QWidget*, const ui::FileDialogState& dialog) override {
        return RunDialog(Step::Save, dialog);
    }
    QStringList RunOpenFilesDialog(QWidget*, const ui::FileDialogState& dialog) override {
        dialogs.push_back(dialog);
        Step step = Next(Step::OpenFiles, dialog.title);
        return step.kind == Step::OpenFiles ? step.files : QStringList();
    }

private:
    static const char* KindName(Step::Kind kind) {
        switch (kind) {
            case Step::Message:
                return "message";
            case Step::Open:
                return "open dialog";
            case Step::Save:
                return "save dialog";
            case Step::OpenFiles:
                return "open dialog of several files";
            case Step::Print:
                return "print dialog";
            case Step::Preview:
                return "print preview";
        }
        return "?";
    }
    Step Next(Step::Kind kind, const QString& what) {
        if (steps_.empty() || steps_.front().kind != kind) {
            ADD_FAILURE() << "unexpected " << KindName(kind) << ": " << what.toStdString()
                          << (steps_.empty()
                                  ? std::string(" (nothing more expected)")
                                  : " (expected " + std::string(KindName(steps_.front().kind)) +
                                        " " + steps_.front().text.toStdString() + ")");
            // A kind that matches nothing, so the caller answers as if cancelled.
            return {kind == Step::Message ? Step::Open : Step::Message, {}, ui::Ok, {}, false, {}};
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step;
    }
    static void Run(const Step& step) {
        if (step.during) {
            step.during();
        }
    }
    QString RunDialog(Step::Kind kind, const ui::FileDialogState& dialog) {
        dialogs.push_back(dialog);
        Step step = Next(kind, dialog.title);
        if (step.kind != kind) {
            return {};
        }
        Run(step);
        return step.text;
    }

    std::deque<Step> steps_;
};

}  // namespace radix::testing
