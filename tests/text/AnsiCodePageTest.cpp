// Windows: text in the system's own ANSI code page, with no code set
// injected. ctest runs this once per code page, with the code page that
// Wine derives from LC_ALL (zh_CN.UTF-8: 936, en_US.UTF-8: 1252) named in
// QUORVEL_EXPECTED_ACP. Expected bytes are those of Microsoft's published
// tables for the two code pages (Wine's are made from them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/NarrowText.h"

namespace quorvel {
namespace {

std::string ExpectedCodeSet() {
    const char* codePage = std::getenv("QUORVEL_EXPECTED_ACP");
    return codePage ? std::string("CP") + codePage : std::string();
}

struct TAcpCase {
    const char* Name;
    std::u16string Wide;
    std::string Narrow;   // expected bytes in the code page
    std::u16string Back;  // expected after widening again
};

// Where our rules on Linux (iconv) differ, the comment says how.
const std::vector<TAcpCase> kCp936 = {
    {"Chinese", u"中文", "\xD6\xD0\xCE\xC4", u"中文"},
    {"EuroAndAccent", u"€é", "\x80\xA8\xA6", u"€é"},
    {"FullWidthLetter", u"Ａ", "\xA3\xC1", u"Ａ"},
    // iconv transliterates these ("l", "ss", "(C)"); the code page has no
    // best fit for them.
    {"NoBestFitIsQuestionMark", u"łß©", "???", u"???"},
    // iconv: one "?" for the pair.
    {"EmojiIsTwoQuestionMarks", u"a😀b", "a??b", u"a??b"},
    {"LoneSurrogatesAndNul", std::u16string(u"\xD800\0\xDC00中", 4), std::string("?\0?\xD6\xD0", 5),
     std::u16string(u"?\0?中", 4)},
};

const std::vector<TAcpCase> kCp1252 = {
    {"Quotes", u"Café “x”", "Caf\xE9 \x93x\x94", u"Café “x”"},
    {"BestFit", u"āĀłＡ", "aAlA", u"aAlA"},
    {"ChineseIsQuestionMark", u"中", "?", u"?"},
    // iconv transliterates it to "!=".
    {"NotEqualIsQuestionMark", u"≠", "?", u"?"},
    {"EmojiIsTwoQuestionMarks", u"😀", "??", u"??"},
    {"LoneSurrogates", std::u16string(u"x\xDBFFy\xDC00", 4), "x?y?", u"x?y?"},
};

TEST(AnsiCodePage, IsTheSystemCodeSetWithoutInjection) {
    ASSERT_FALSE(ExpectedCodeSet().empty()) << "run by ctest, which names the code page";
    EXPECT_EQ(LocaleCodeSet(), ExpectedCodeSet());
    EXPECT_EQ(SystemCodeSet(), ExpectedCodeSet());
}

TEST(AnsiCodePage, NarrowsAndWidensWithTheSystemRules) {
    const std::string codeSet = ExpectedCodeSet();
    ASSERT_TRUE(codeSet == "CP936" || codeSet == "CP1252") << codeSet;
    for (const TAcpCase& c : codeSet == "CP936" ? kCp936 : kCp1252) {
        const TAnsiString narrow = Narrow(c.Wide);
        EXPECT_EQ(narrow.Bytes(), c.Narrow) << c.Name;
        EXPECT_EQ(Widen(narrow), c.Back) << c.Name;
    }
}

TEST(AnsiCodePage, WidensBytesOutsideTheCodePageAsTheSystemDoes) {
    if (ExpectedCodeSet() == "CP936") {
        // A lead byte without its second byte.
        EXPECT_EQ(Widen(TAnsiString(std::string("a\xD6", 2))), u"a?");
        // Microsoft's table gives 0xFF a private-use character.
        EXPECT_EQ(Widen(TAnsiString("\xFF")), u"\xF8F5");
    } else {
        // The five bytes without a character stand for the C1 controls.
        EXPECT_EQ(Widen(TAnsiString("\x81\x8D\x8F\x90\x9D")), u"\x81\x8D\x8F\x90\x9D");
    }
}

}  // namespace
}  // namespace quorvel
