// Every reason the one table gives a user is Russian: no word of Latin letters alone reaches a
// message, whatever error the system gave.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "core/files/file_failure.h"
#include "core/text/cp1251.h"
#include "core/work/work_file.h"

namespace radix {
namespace {

// Words a reason may hold in Latin letters: the ending of a lock file's name, the program's name.
const std::set<std::string> kAllowedLatinWords = {"lock", "Radix", "radix"};

// The words of `utf8` made of Latin letters alone and not allowed.
std::string LatinWords(const std::string& utf8) {
    std::string found;
    std::string word;
    bool latinOnly = true;
    auto endWord = [&] {
        if (!word.empty() && latinOnly && kAllowedLatinWords.count(word) == 0) {
            found += "«" + word + "» ";
        }
        word.clear();
        latinOnly = true;
    };
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (latin || byte >= 0x80) {
            word += c;
            latinOnly = latinOnly && latin;
        } else {
            endWord();
        }
    }
    endWord();
    return found;
}

TEST(RussianReasonsTest, TheScanFindsEnglish) {
    EXPECT_EQ(LatinWords("нет места: No space left"), "«No» «space» «left» ");
    EXPECT_EQ(LatinWords("файл .lock рядом, 7А"), "");
}

TEST(RussianReasonsTest, EveryTextOfTheTableIsRussian) {
    for (const std::string& text : FileFailureReasonTexts()) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LatinWords(text), "");
    }
}

TEST(RussianReasonsTest, EveryErrorNumberGetsARussianReason) {
    for (int error = 1; error < 134; ++error) {
        const std::string reason = Cp1251ToUtf8(FileFailureReason(FileFailure::System(error)));
        SCOPED_TRACE(std::to_string(error) + ": " + reason);
        EXPECT_EQ(LatinWords(reason), "");
        EXPECT_FALSE(reason.empty());
    }
    for (auto kind : {WorkFileProblemKind::CannotOpen, WorkFileProblemKind::CannotRead,
                      WorkFileProblemKind::FileEnds, WorkFileProblemKind::NotANumber,
                      WorkFileProblemKind::OutOfRange, WorkFileProblemKind::NotARegularFile,
                      WorkFileProblemKind::ResultNameTooLong}) {
        for (int error : {EIO, EACCES, EBADMSG, ENOSPC}) {
            const std::string reason = Cp1251ToUtf8(WorkFileProblemReason({kind, 12, error}));
            SCOPED_TRACE(reason);
            EXPECT_EQ(LatinWords(reason), "");
        }
    }
}

}  // namespace
}  // namespace radix
