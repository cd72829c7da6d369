#include "core/text/cp1251.h"

#include <gtest/gtest.h>

namespace radix {
namespace {

struct CodecCase {
    const char* name;
    std::string utf8;
    std::string cp1251;
};

// Round trips: every byte of these Windows-1251 texts has a Unicode character.
const CodecCase kRoundTrips[] = {
    {"Ascii", "result.dat", "result.dat"},
    {"Empty", "", ""},
    {"CyrillicCapitals", "АЯ", "\xC0\xDF"},
    {"CyrillicSmall", "ая", "\xE0\xFF"},
    {"Yo", "Ёё", "\xA8\xB8"},
    {"Word", "Фамилия", "\xD4\xE0\xEC\xE8\xEB\xE8\xFF"},
    {"NumeroAndQuotes", "№«»", "\xB9\xAB\xBB"},
};

TEST(Cp1251Test, ConvertsBothWays) {
    for (const CodecCase& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    }
}

TEST(Cp1251Test, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                           "b"),
              "a?b");                                    // a Chinese character
    EXPECT_EQ(Utf8ToCp1251("\xF0\x9F\x98\x80!"), "?!");  // an emoji
    EXPECT_EQ(Utf8ToCp1251("x\xFFy"), "x?y");            // not UTF-8 at all
    EXPECT_EQ(Utf8ToCp1251("\xD0"), "?");                // cut-off sequence
    EXPECT_EQ(Utf8ToCp1251("\xD0\xD0\x90"), "?\xC0");    // broken, then А
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a?z");            // the unassigned byte
}

TEST(Cp1251Test, LongTextCrossesTheConversionBuffer) {
    std::string utf8;
    std::string cp1251;
    for (int i = 0; i < 10000; ++i) {
        utf8 += "Жж";
        cp1251 += "\xC6\xE6";
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
    EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
}

}  // namespace
}  // namespace radix
