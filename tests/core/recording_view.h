/*
 * Stands in for the window in tests: each override appends one line to a shared list in call
 * order, and a test compares what Take hands over with the lines it expects.
 */
#pragma once

#include <string>
#include <vector>

#include "core/run/work_run.h"
#include "core/text/cp1251.h"

namespace radix::testing {

/// Records what the run asks the window to show, as readable UTF-8 lines.
class RecordingView : public WorkRunView {
public:
    void ShowTask(const Task& task) override {
        // Kind 0 with operands "101" and "11" gives "ShowTask 0 101 11"; without a second operand
        // the line ends at "101", with no trailing space.
        calls.push_back("ShowTask " + std::to_string(static_cast<int>(task.kind)) + " " +
                        task.firstOperand +
                        (task.hasSecondOperand ? " " + task.secondOperand : ""));
        // Kept whole for checks on fields the line omits; Take does not reset it.
        lastTask = task;
    }
    void ShowCounts(std::int32_t answered, std::int32_t correct) override {
        calls.push_back("ShowCounts " + std::to_string(answered) + " " + std::to_string(correct));
    }
    void ShowGrade(const std::string& text) override {
        calls.push_back("ShowGrade " + Cp1251ToUtf8(text));
    }
    void SetSubmitCaption(const std::string& caption) override {
        calls.push_back("SetSubmitCaption " + Cp1251ToUtf8(caption));
    }
    void HideSecondOperand() override { calls.push_back("HideSecondOperand"); }
    void ResetAnswerField() override { calls.push_back("ResetAnswerField"); }

    /// The calls recorded since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        // The swap leaves the list empty, so a second Take straight after returns nothing.
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    Task lastTask;
};

}  // namespace radix::testing
