// Reads of settings files as existing Windows-written files expect them.
#include "platform/profile/PrivateProfile.h"
#include "tests/profile/ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

// One lookup: the bytes of SetConfig.ini or no file at all, the section, key and default asked
// for, and the string the read must return.
struct TLookupCase {
    const char* Name;
    std::optional<std::string> Fixture;  // the file's bytes; nothing: no file
    std::u16string Section;
    std::u16string Key;
    std::u16string Default;
    std::u16string Expected;
    // Cases that test narrowing and widening name the system code set here, as the struct's last
    // member; every other case reads under UTF-8.
    const char* CodeSet = "UTF-8";
};

// Lets gtest name a failing parameter by its case name rather than dumping the struct's bytes.
void PrintTo(const TLookupCase& c, std::ostream* out) { *out << c.Name; }

// Holds no state of its own: each instantiation runs the one test below with one TLookupCase.
class ProfileLookupTest : public ::testing::TestWithParam<TLookupCase> {};

// Each case gets a fresh scratch folder, so no case sees another's SetConfig.ini; the code set is
// switched before the file is written or read.
TEST_P(ProfileLookupTest, ReadsAsThePrivateProfileRulesSay) {
    const TLookupCase& c = GetParam();
    TScopedCodeSet codeSet(c.CodeSet);
    test::TScratchFolder folder;
    // A case without Fixture writes nothing, so the read goes to a path that does not exist, which
    // is how MissingFile gets its default back.
    if (c.Fixture) folder.Write("SetConfig.ini", *c.Fixture);
    // Compares UTF-16 results, so the widening from the file's code set is part of what each case
    // checks.
    EXPECT_EQ(ReadPrivateProfileString(c.Section, c.Key, c.Default, folder.Path("SetConfig.ini")), c.Expected);
}

// The UTF-8 mark; put before the file's text, it makes the reader take the bytes as UTF-8 even
// when the code set is CP1252, as Utf8MarkOverridesCodeSet shows.
const std::string kMark = "\xEF\xBB\xBF";

// Where Windows' own conversions differ from iconv, its result stands (Wine
// does the same): code page 932 reads 0x5C as a backslash, ill-formed UTF-8
// reads as U+FFFD, and each unit of a surrogate pair narrows to its own "?".
#ifdef _WIN32
constexpr bool kWindowsRules = true;
#else
// Chooses between the two expected results of ShiftJisBackslashIsYen,
// InvalidBytesReadAsQuestionMarks and NamesOutsideCodeSetAsStored; in the last one it also picks
// the fixture, since the key is stored as narrowed text.
constexpr bool kWindowsRules = false;
#endif

// Each Name becomes the test's name, so names must stay unique and made of letters and digits.
// Worked limits: LongValueCut writes 3000 'x' and expects 2047 back, while ValueOfExactlyTheLimit
// keeps all 2047 'y'. EmptyValueIsNotTheDefault expects an empty string rather than the default
// 8001 for "port=". The two duplicate-section cases show that only the first [s] is searched, so
// b=2 in a later [S] is never found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileLookupTest,
    ::testing::Values(
        TLookupCase{"NamesIgnoreCase", "[Con]\nHttpURL=a\n", u"con", u"httpurl", u"d", u"a"},
        TLookupCase{"NonAsciiNamesIgnoreCase", "[ÉTÉ]\nÄpfel=1\n", u"été", u"äPFEL", u"d", u"1"},
        TLookupCase{"BlanksAroundNamesAndValues", "  [ con ]  \n\t httpurl \t=  a b \t\n", u"con", u"httpurl", u"d",
                    u"a b"},
        TLookupCase{"BlanksAroundAskedNames", "[con]\nhttpurl=a\n", u" con ", u"\thttpurl ", u"d", u"a"},
        TLookupCase{"DoubleQuotesRemoved", "[s]\nk=\" a b \"\n", u"s", u"k", u"d", u" a b "},
        TLookupCase{"SingleQuotesRemoved", "[s]\nk='x'\n", u"s", u"k", u"d", u"x"},
        TLookupCase{"OnlyTheOuterPairRemoved", "[s]\nk=\"a\" \"b\"\n", u"s", u"k", u"d", u"a\" \"b"},
        TLookupCase{"MismatchedQuotesKept", "[s]\nk=\"x'\n", u"s", u"k", u"d", u"\"x'"},
        TLookupCase{"LoneQuoteKept", "[s]\nk=\"\n", u"s", u"k", u"d", u"\""},
        TLookupCase{"CommentIgnored", "[s]\n;k=1\n  ; k=2\nk=3\n", u"s", u"k", u"d", u"3"},
        TLookupCase{"CommentedOutKeyMissing", "[s]\n;k=1\n", u"s", u"k", u"d", u"d"},
        TLookupCase{"CommentedOutSectionMissing", ";[s]\nk=1\n", u"s", u"k", u"d", u"d"},
        TLookupCase{"FirstDuplicateKeyWins", "[s]\nk=1\nK=2\n", u"s", u"k", u"d", u"1"},
        TLookupCase{"FirstDuplicateSectionWins", "[s]\na=1\n[S]\na=2\n", u"s", u"a", u"d", u"1"},
        TLookupCase{"LaterDuplicateSectionNotSearched", "[s]\na=1\n[S]\nb=2\n", u"s", u"b", u"d", u"d"},
        TLookupCase{"KeyWithoutEqualsNeverMatches", "[s]\nk\nk 1\n", u"s", u"k", u"d", u"d"},
        TLookupCase{"KeysBeforeAnySectionBelongToNone", "k=1\n[s]\n", u"s", u"k", u"d", u"d"},
        TLookupCase{"EmptyValueIsNotTheDefault", "[wbsp]\nport=\n", u"wbsp", u"port", u"8001", u""},
        TLookupCase{"BlankValueIsEmpty", "[wbsp]\nport=  \t\n", u"wbsp", u"port", u"8001", u""},
        TLookupCase{"ValueMayHoldEquals", "[s]\nk=a=b\n", u"s", u"k", u"d", u"a=b"},
        TLookupCase{"HeaderNameEndsAtFirstBracket", "[s] ; see [t]\nk=1\n", u"s", u"k", u"d", u"1"},
        TLookupCase{"HeaderWithoutBracketIsNoSection", "[s]\n[t\nk=1\n", u"s", u"k", u"d", u"1"},
        TLookupCase{"CrLfEndings", "[s]\r\nk=1\r\n", u"s", u"k", u"d", u"1"},
        TLookupCase{"LastLineWithoutEnding", "[s]\nk=1", u"s", u"k", u"d", u"1"},
        TLookupCase{"MissingFile", std::nullopt, u"con", u"httpurl", u"127.0.0.1", u"127.0.0.1"},
        TLookupCase{"EmptyFile", "", u"s", u"k", u"d", u"d"},
        TLookupCase{"MissingSection", "[a]\nk=1\n", u"b", u"k", u"d", u"d"},
        TLookupCase{"MissingKey", "[a]\nk=1\n", u"a", u"j", u"d", u"d"},
        TLookupCase{"LongValueCut", "[s]\nk=" + std::string(3000, 'x') + "\n", u"s", u"k", u"d",
                    std::u16string(2047, u'x')},
        TLookupCase{"ValueOfExactlyTheLimit", "[s]\nk=" + std::string(2047, 'y') + "\n", u"s", u"k", u"d",
                    std::u16string(2047, u'y')},
        TLookupCase{"SystemCodeSetGbk", "[\xC3\xFB]\nk=\xD6\xD0\xCE\xC4\n", u"名", u"k", u"d", u"中文", "GBK"},
        TLookupCase{"SystemCodeSetCp1252", "[s]\nk=caf\xE9 \x93q\x94\n", u"s", u"k", u"d", u"café “q”", "CP1252"},
        TLookupCase{"ShiftJisBackslashIsYen", "[s]\nk=C:\\x\n", u"s", u"k", u"d", kWindowsRules ? u"C:\\x" : u"C:¥x",
                    "SHIFT_JIS"},
        TLookupCase{"InvalidBytesReadAsQuestionMarks", "[s]\nk=a\xFF" "b\n", u"s", u"k", u"d",
                    kWindowsRules ? u"a\uFFFDb" : u"a?b"},
        TLookupCase{"Utf8MarkOverridesCodeSet", kMark + "[s]\nk=中€\n", u"s", u"k", u"d", u"中€", "CP1252"},
        TLookupCase{"NamesOutsideCodeSetAsStored", kWindowsRules ? "[s]\n?\?=1\n" : "[s]\n?=1\n", u"s", u"😀", u"d", u"1",
                    "CP1252"}),
    [](const ::testing::TestParamInfo<TLookupCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quorvel
