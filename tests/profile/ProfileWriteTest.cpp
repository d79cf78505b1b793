// Writes: what lands in the file byte for byte, what reads back, and what is
// refused without touching the file.
#include "platform/profile/PrivateProfile.h"
#include "tests/profile/ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

// The UTF-8 mark; Utf8MarkKept and Utf8MarkOnlyFile expect it to stay at the start of the file,
// with the text after it written as UTF-8 although the code set is CP1252.
const std::string kMark = "\xEF\xBB\xBF";

// Windows narrows each unit of a surrogate pair to its own "?" (Wine does
// the same); iconv gives one.
#ifdef _WIN32
const std::string kPairNarrowed = "??";
#else
// Expected bytes for the one emoji in GbkReplacesWhatItLacks, used raw in After and widened
// through Utf8ToUtf16 in ReadBack, so both expectations follow the same platform choice.
const std::string kPairNarrowed = "?";
#endif

// One write: the file before it or none, the section, key and value written, the exact bytes
// expected afterwards and what a read then returns.
struct TWriteCase {
    const char* Name;
    std::optional<std::string> Before;  // nothing: no file yet
    std::u16string Section;
    std::u16string Key;
    std::u16string Value;
    // Compared byte for byte, so line endings, blanks and the untouched lines all count.
    std::string After;
    // Differs from Value where the reader trims and unquotes, or where the code set replaced
    // characters.
    std::u16string ReadBack;
    const char* CodeSet = "UTF-8";
};

void PrintTo(const TWriteCase& c, std::ostream* out) { *out << c.Name; }

class ProfileWriteTest : public ::testing::TestWithParam<TWriteCase> {};

// Every case checks three things: the file's bytes, the read back through the public reader, and
// that the folder holds only SetConfig.ini afterwards.
TEST_P(ProfileWriteTest, ChangesOnlyTheKeyLine) {
    const TWriteCase& c = GetParam();
    TScopedCodeSet codeSet(c.CodeSet);
    test::TScratchFolder folder;
    std::string path = folder.Path("SetConfig.ini");
    if (c.Before) folder.Write("SetConfig.ini", *c.Before);
    WritePrivateProfileString(c.Section, c.Key, c.Value, path);
    // Read returns an optional, so a write that left no file fails here rather than matching an
    // empty string.
    EXPECT_EQ(folder.Read("SetConfig.ini"), c.After);
    // The default "default" is not the expected ReadBack of any case, so a key the reader cannot
    // find shows up as a mismatch.
    EXPECT_EQ(ReadPrivateProfileString(c.Section, c.Key, u"default", path), c.ReadBack);
    EXPECT_EQ(folder.Entries().size(), 1u) << "a temporary file was left behind";
}

// Worked placements: in NewKeyAfterTheSectionsLastKey, z=3 goes straight after x=1, before the
// blank line and the comment that lead into [b]. In CommentedKeyUntouched the section has no key,
// so k=2 goes right after [a] and ;k=1 stays below it. NewSectionAfterUnendedLastLine ends x=1
// with the file's CRLF before adding [b].
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        TWriteCase{"NewFileWithLf", std::nullopt, u"con", u"httpurl", u"http://desk/", "[con]\nhttpurl=http://desk/\n",
                   u"http://desk/"},
        TWriteCase{"ReplaceKeepsEverythingElse",
                   "; desk\r\n[con]\r\n  HttpUrl = old value\r\nother=1\r\n\r\n[wbsp]\r\nip=1\r\n", u"CON", u"httpurl",
                   u"new", "; desk\r\n[con]\r\n  HttpUrl = new\r\nother=1\r\n\r\n[wbsp]\r\nip=1\r\n", u"new"},
        TWriteCase{"NewKeyAfterTheSectionsLastKey", "[a]\nx=1\n\n; about b\n[b]\ny=2\n", u"a", u"z", u"3",
                   "[a]\nx=1\nz=3\n\n; about b\n[b]\ny=2\n", u"3"},
        TWriteCase{"NewKeyInEmptySection", "[a]\n[b]\nk=0\n", u"a", u"k", u"v", "[a]\nk=v\n[b]\nk=0\n", u"v"},
        TWriteCase{"NewSectionKeepsCrLf", "[a]\r\nx=1\r\n", u"b", u"k", u"v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n", u"v"},
        TWriteCase{"NewSectionAfterUnendedLastLine", "[a]\r\nx=1", u"b", u"k", u"v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n",
                   u"v"},
        TWriteCase{"NewKeyAfterUnendedLastLine", "[a]\nx=1", u"a", u"k", u"v", "[a]\nx=1\nk=v\n", u"v"},
        TWriteCase{"EmptyValueKeepsTheKey", "[wbsp]\nport=8001\n", u"wbsp", u"port", u"", "[wbsp]\nport=\n", u""},
        TWriteCase{"FirstOfDuplicateSections", "[a]\nk=1\n[A]\nk=2\n", u"a", u"k", u"9", "[a]\nk=9\n[A]\nk=2\n",
                   u"9"},
        TWriteCase{"FirstOfDuplicateKeys", "[a]\nk=1\nk=2\n", u"a", u"K", u"9", "[a]\nk=9\nk=2\n", u"9"},
        TWriteCase{"CommentedKeyUntouched", "[a]\n;k=1\n", u"a", u"k", u"2", "[a]\nk=2\n;k=1\n", u"2"},
        TWriteCase{"OtherLinesBytesKept", "[a]\nbad=\xFF\xFE\nk=1\n", u"a", u"k", u"2", "[a]\nbad=\xFF\xFE\nk=2\n",
                   u"2"},
        TWriteCase{"Utf8MarkKept", kMark + "[a]\nk=1\n", u"a", u"k", u"中😀", kMark + "[a]\nk=中😀\n", u"中😀", "CP1252"},
        TWriteCase{"Utf8MarkOnlyFile", kMark, u"a", u"k", u"é", kMark + "[a]\nk=é\n", u"é", "CP1252"},
        TWriteCase{"GbkReplacesWhatItLacks", std::nullopt, u"名", u"k", u"中文€😀",
                   "[\xC3\xFB]\nk=\xD6\xD0\xCE\xC4\x80" + kPairNarrowed + "\n", u"中文€" + Utf8ToUtf16(kPairNarrowed), "GBK"},
        TWriteCase{"Cp1252ReplacesWhatItLacks", std::nullopt, u"s", u"中", u"café “q” 中",
                   "[s]\n?=caf\xE9 \x93q\x94 ?\n", u"café “q” ?", "CP1252"},
        TWriteCase{"ValueKeptAsGivenReadTrimmedAndUnquoted", "[a]\n", u"a", u"k", u" \"v\" ", "[a]\nk= \"v\" \n",
                   u"v"}),
    [](const ::testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.Name); });

// Only the read back is checked: whatever the writer stores, the reader returns the first 2047
// characters.
TEST(ProfileWrite, ThreeThousandCharactersReadBackAsTheFirst2047) {
    test::TScratchFolder folder;
    std::u16string value;
    // Letters a to z repeat, so a cut at the wrong place changes the last character: index 2046 is
    // 2046 mod 26 = 18 past 'a', an 's'.
    for (int i = 0; i < 3000; ++i) value += static_cast<char16_t>(u'a' + i % 26);
    WritePrivateProfileString(u"page", u"long", value, folder.Path("SetConfig.ini"));
    EXPECT_EQ(ReadPrivateProfileString(u"page", u"long", u"", folder.Path("SetConfig.ini")), value.substr(0, 2047));
}

struct TRefusedCase {
    const char* Name;
    std::u16string Section;
    std::u16string Key;
    std::u16string Value;
    const char* CodeSet = "UTF-8";
};

void PrintTo(const TRefusedCase& c, std::ostream* out) { *out << c.Name; }

class ProfileRefusedTextTest : public ::testing::TestWithParam<TRefusedCase> {};

// Such names or values would break the file's lines or read back as
// something else.
TEST_P(ProfileRefusedTextTest, RefusedNamingTheFileWhichStaysUnchanged) {
    const TRefusedCase& c = GetParam();
    TScopedCodeSet codeSet(c.CodeSet);
    test::TScratchFolder folder;
    const std::string before = "[a]\r\nk=1\r\n";
    folder.Write("SetConfig.ini", before);
    // Tried against the existing file and against one not yet made, so the refusal must neither
    // change the file nor create New.ini.
    for (const char* name : {"SetConfig.ini", "New.ini"}) {
        try {
            WritePrivateProfileString(c.Section, c.Key, c.Value, folder.Path(name));
            ADD_FAILURE() << "not refused";
        } catch (const EProfileError& error) {
            // The message must hold the full path of the file that was asked for.
            EXPECT_NE(std::string(error.what()).find(folder.Path(name)), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(folder.Read("SetConfig.ini"), before);
    // Neither New.ini nor a temporary file may be left beside SetConfig.ini.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"SetConfig.ini"});
}

// NulInValue and NulInSection give explicit lengths so that the NUL stays in the string.
// KeyStartingAsComment begins with a blank because names are trimmed, so " ;k" would read as a
// comment line. EqualsOnlyAfterNarrowing has no ASCII '=' in its key, yet it must still be refused
// under CP1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRefusedTextTest,
    ::testing::Values(TRefusedCase{"LineFeedInValue", u"a", u"k", u"1\n[b]"},
                      TRefusedCase{"CarriageReturnInValue", u"a", u"k", u"1\r2"},
                      TRefusedCase{"NulInValue", u"a", u"k", std::u16string(u"1\0002", 3)},
                      TRefusedCase{"LineFeedInKey", u"a", u"k\nj", u"1"},
                      TRefusedCase{"LineFeedInSection", u"a\nb", u"k", u"1"},
                      TRefusedCase{"NulInSection", std::u16string(u"a\0", 2), u"k", u"1"},
                      TRefusedCase{"EqualsInKey", u"a", u"k=j", u"1"},
                      TRefusedCase{"BracketInSection", u"a]b", u"k", u"1"},
                      TRefusedCase{"KeyStartingAsComment", u"a", u" ;k", u"1"},
                      TRefusedCase{"KeyStartingAsSection", u"a", u"[b]", u"1"},
                      TRefusedCase{"EqualsOnlyAfterNarrowing", u"a", u"k\uFF1Dj", u"1", "CP1252"}),
    [](const ::testing::TestParamInfo<TRefusedCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quorvel
