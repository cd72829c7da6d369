// Names from outside reach the teacher's terminal with their controls escaped, in every
// command's output and error messages.
#include <gtest/gtest.h>

#include <sstream>

#include "../core/test_support.h"
#include "core/text/terminal_name.h"
#include "tool/commands.h"

namespace radix {
namespace {

using testing::Cp;
using testing::JoinLines;
using testing::TempDir;
using testing::WriteBytes;

// Feeds TerminalName byte strings with controls and broken UTF-8, then runs the tool's commands on
// files whose names carry terminal escape sequences. StrayControls searches what each command
// printed, on both streams, for control bytes that got through. The second test also requires the
// escaped name to appear, so a command cannot pass by leaving the name out.
TEST(TerminalNameTest, EscapesControlsAndBytesThatAreNotUtf8) {
    // Some literals are split after \x9b because a hex escape takes in every hex digit that
    // follows, and the 2 of "2J" is one. U+009B is shown as \x9B whether it came as C2 9B or as a
    // lone byte. Bytes that form no valid character are escaped one by one, so a surrogate gives
    // three escapes.
    const struct {
        const char* name;
        std::string in;
        std::string shown;
    } cases[] = {
        {"Plain", "урок 5.exm", "урок 5.exm"},
        {"ClearAndTitle", "a\x1b[2J\x1b]0;x\ab", "a\\x1B[2J\\x1B]0;x\\x07b"},
        {"LineEndsAndTab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        {"Delete", "a\x7f", "a\\x7F"},
        {"C1AsUtf8",
         "a\xc2\x9b"
         "2J",
         "a\\x9B2J"},
        {"LoneC1Byte",
         "a\x9b"
         "2J",
         "a\\x9B2J"},
        {"CutCharacter", "я\xd1", "я\\xD1"},
        {"Overlong", "\xc0\xaf", "\\xC0\\xAF"},
        {"FourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalName(c.in), c.shown);
    }
}

// Bytes below 0x20 that are neither a line end (LF, or CR LF) nor, where `tabs`, a TAB.
std::string StrayControls(const std::string& text, bool tabs) {
    std::string found;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A plain char may be signed, and then 0x9B would be negative and never equal the
        // constant.
        const auto byte = static_cast<unsigned char>(c);
        // A CR belongs to a line end only directly before an LF; alone it would move the cursor
        // back over the line.
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        // DEL and 0x9B, the one-byte form of ESC [, count as well.
        if ((byte < 0x20 && !lineEnd && !(tabs && c == '\t')) || byte == 0x7F || byte == 0x9B) {
            found += "\\x" + std::to_string(byte);
        }
    }
    return found;
}

TEST(TerminalNameTest, NoCommandPrintsAControlFromAName) {
    TempDir dir;
    const std::string evil =
        "a\x1b[2J\x1b]0;title\a\x9b"
        "b";
    auto work = testing::ExampleWorkLines();
    // The controls are also put inside the work file, as its result name, so a name read from
    // contents is tried along with names from the command line.
    work.back() = Cp("итоги") + "\x1b[2J\x07.dat";
    const std::string workPath = dir.File(evil + ".exm");
    WriteBytes(workPath, JoinLines(work));
    const std::string broken = dir.File(evil + "-broken.exm");
    // Not a number, so the commands have to name the file in an error message.
    WriteBytes(broken, "x\r\n");
    const std::string results = dir.File(evil + ".dat");
    WriteBytes(results, "not a report\r\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Applies to standard output alone; a TAB in the error messages always counts as stray.
        bool tabs;          // the format's own separator
        bool named = true;  // whether the output names the file at all
    } commands[] = {
        {"CheckValid", {"check", workPath}, false},
        {"CheckRejected", {"check", broken}, false},
        {"CheckMissing", {"check", dir.File(evil + "-missing.exm")}, false},
        {"ResultsDamaged", {"results", results}, false},
        {"ResultsMissing", {"results", dir.File(evil + "-missing.dat")}, false},
        {"ResultsCsv", {"results", "--csv", results}, false},
        {"Variant", {"variant", workPath, "3"}, true, false},
        {"VariantRejected", {"variant", broken, "3"}, true},
        {"VariantBadNumber", {"variant", workPath, evil}, true},
        {"UnknownOption", {"check", "--" + evil}, false},
        {"UnknownCommand", {evil}, false},
        {"Share", {"share", dir.path().string()}, false},
        {"SharePrepare", {"share", "--prepare", dir.path().string()}, false},
        {"Collect", {"collect", results}, false},
        {"CollectMissing", {"collect", dir.File(evil + "-missing.dat")}, false},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        // The status is not looked at, since several of these commands are meant to fail.
        tool::RunTool(c.args, out, err);
        EXPECT_EQ(StrayControls(out.str(), c.tabs), "") << out.str();
        EXPECT_EQ(StrayControls(err.str(), false), "") << err.str();
        if (c.named) {
            EXPECT_NE((out.str() + err.str()).find("\\x1B"), std::string::npos)
                << "the name is not shown at all";
        }
    }
}

}  // namespace
}  // namespace radix
