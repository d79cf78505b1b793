#include "platform/text/NarrowText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct TNarrowCase {
    const char* Name;
    const char* CodeSet;
    std::u16string Wide;
    std::string Narrow;   // expected bytes in the code set
    std::u16string Back;  // expected after widening again
};

class NarrowTextTest : public ::testing::TestWithParam<TNarrowCase> {};

// Windows converts with its own rules, which stand there: ill-formed UTF-16
// and UTF-8 become U+FFFD, and in other code pages each unit of a surrogate
// pair becomes the code page's "?" (Wine does the same).
#ifdef _WIN32
constexpr bool kWindowsRules = true;
#else
constexpr bool kWindowsRules = false;
#endif

TEST_P(NarrowTextTest, NarrowsAndWidensWithReplacements) {
    const TNarrowCase& c = GetParam();
    TScopedCodeSet codeSet(c.CodeSet);
    TAnsiString narrow = Narrow(c.Wide);
    EXPECT_EQ(narrow.Bytes(), c.Narrow);
    EXPECT_EQ(Widen(narrow), c.Back);
}

// Expected bytes are those of the published code tables (GBK: CP936,
// CP1252: Windows-1252), independent of iconv.
INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowTextTest,
    ::testing::Values(
        TNarrowCase{"Utf8KeepsEverything", "UTF-8", u"Kasse 中文 €😀", "Kasse \xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC\xF0\x9F\x98\x80",
                    u"Kasse 中文 €😀"},
        TNarrowCase{"Utf8EmbeddedNul", "UTF-8", std::u16string(u"a\0b", 3), std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        TNarrowCase{"Utf8LoneHighSurrogate", "UTF-8", std::u16string(u"x\xD800y"), kWindowsRules ? "x\uFFFDy" : "x?y",
                    kWindowsRules ? u"x\uFFFDy" : u"x?y"},
        TNarrowCase{"Utf8LoneLowSurrogate", "UTF-8", std::u16string(u"\xDC00"), kWindowsRules ? "\uFFFD" : "?",
                    kWindowsRules ? u"\uFFFD" : u"?"},
        TNarrowCase{"Utf8HighSurrogateAtEnd", "UTF-8", std::u16string(u"z\xD83D"), kWindowsRules ? "z\uFFFD" : "z?",
                    kWindowsRules ? u"z\uFFFD" : u"z?"},
        TNarrowCase{"GbkChinese", "GBK", u"中文", "\xD6\xD0\xCE\xC4", u"中文"},
        TNarrowCase{"GbkEuroAndAccent", "GBK", u"€é", "\x80\xA8\xA6", u"€é"},
        TNarrowCase{"GbkEmojiReplaced", "GBK", u"a😀b", kWindowsRules ? "a??b" : "a?b", kWindowsRules ? u"a??b" : u"a?b"},
        TNarrowCase{"GbkSurrogateAndNul", "GBK", std::u16string(u"\xD800\0中", 3), std::string("?\0\xD6\xD0", 4),
                    std::u16string(u"?\0中", 3)},
        TNarrowCase{"Cp1252Quotes", "CP1252", u"Café “x”", "Caf\xE9 \x93x\x94", u"Café “x”"},
        TNarrowCase{"Cp1252ChineseReplaced", "CP1252", u"中", "?", u"?"},
        TNarrowCase{"Cp1252Empty", "CP1252", u"", "", u""}),
    [](const ::testing::TestParamInfo<TNarrowCase>& info) { return std::string(info.param.Name); });

TEST(NarrowText, InvalidBytesWidenToQuestionMarks) {
    TScopedCodeSet codeSet("UTF-8");
    EXPECT_EQ(Widen(TAnsiString(std::string("a\xFF" "b\xE4\xB8", 5))), kWindowsRules ? u"a\uFFFDb\uFFFD" : u"a?b?");
    TScopedCodeSet gbk("GBK");
    EXPECT_EQ(Widen(TAnsiString(std::string("\xD6", 1))), u"?");
}

#ifndef _WIN32  // Windows takes its code page from the system, not from LC_ALL
TEST(NarrowText, PlainCLocaleCountsAsUtf8) {
    // The tests run under whatever locale ctest has; the C locale is the one
    // a desk gets without any locale settings.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(LocaleCodeSet(), "UTF-8");
    setenv("LC_ALL", "POSIX", 1);
    EXPECT_EQ(LocaleCodeSet(), "UTF-8");
    unsetenv("LC_ALL");
}
#endif

TEST(NarrowText, ScopedCodeSetRestoresThePreviousOne) {
    std::string before = SystemCodeSet();
    {
        TScopedCodeSet outer("GBK");
        {
            TScopedCodeSet inner("CP1252");
            EXPECT_EQ(SystemCodeSet(), "CP1252");
        }
        EXPECT_EQ(SystemCodeSet(), "GBK");
    }
    EXPECT_EQ(SystemCodeSet(), before);
}

TEST(NarrowText, Utf8ConversionsIgnoreTheSystemCodeSet) {
    TScopedCodeSet codeSet("CP1252");
    EXPECT_EQ(Utf16ToUtf8(u"中€"), "\xE4\xB8\xAD\xE2\x82\xAC");
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8\xAD\xE2\x82\xAC"), u"中€");
}

}  // namespace
}  // namespace quorvel
