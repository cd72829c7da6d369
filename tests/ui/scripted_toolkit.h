#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include "ui/toolkit.h"

// Readable QString values in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace radix::testing {

/// A toolkit that answers each message box and file dialog as the test scripted it, records
/// what was asked, and fails the test on anything it did not expect.
class ScriptedToolkit : public ui::Toolkit {
public:
    struct Step {
        enum Kind { Message, Open, Save } kind;
        QString text;  ///< the message's text; for dialogs the chosen file, empty for Cancel
        ui::MessageButton answer = ui::Ok;
        std::function<void()> during;  ///< runs while the box or dialog is "open"
        bool partial = false;          ///< the message's text need only contain `text`
    };

    ~ScriptedToolkit() override { ExpectAllAnswered(); }

    void ExpectMessage(const QString& text, ui::MessageButton answer = ui::Ok,
                       std::function<void()> during = {}) {
        steps_.push_back({Step::Message, text, answer, std::move(during), false});
    }
    void ExpectMessageContaining(const QString& fragment, ui::MessageButton answer = ui::Ok) {
        steps_.push_back({Step::Message, fragment, answer, {}, true});
    }
    /// An open dialog in which `chosen` is picked; an empty text cancels it.
    void ExpectOpen(const QString& chosen, std::function<void()> during = {}) {
        steps_.push_back({Step::Open, chosen, ui::Ok, std::move(during), false});
    }
    void ExpectSave(const QString& chosen, std::function<void()> during = {}) {
        steps_.push_back({Step::Save, chosen, ui::Ok, std::move(during), false});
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

private:
    static const char* KindName(Step::Kind kind) {
        return kind == Step::Message ? "message"
               : kind == Step::Open  ? "open dialog"
                                     : "save dialog";
    }
    Step Next(Step::Kind kind, const QString& what) {
        if (steps_.empty() || steps_.front().kind != kind) {
            ADD_FAILURE() << "unexpected " << KindName(kind) << ": " << what.toStdString()
                          << (steps_.empty()
                                  ? std::string(" (nothing more expected)")
                                  : " (expected " + std::string(KindName(steps_.front().kind)) +
                                        " " + steps_.front().text.toStdString() + ")");
            return {kind == Step::Message ? Step::Open : Step::Message, {}, ui::Ok, {}, false};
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
