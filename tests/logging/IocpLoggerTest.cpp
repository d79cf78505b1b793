/*
 * Tests TIocpLogger directly. Each test creates it over a nested folder that does not exist yet,
 * logs through the AppendLog overloads, then drops FLogger so that destruction writes the lines,
 * and reads the result. Separate files per type and date, stamps and patterns, line-break
 * replacement, filters, date changes, open errors, fmt formatting, console colours and shared
 * references are covered.
 */
#include "logging/IocpLogger.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/logging/LogTestSupport.h"

namespace quorvel::test {
namespace {

using namespace std::string_literals;

const TDateTime kDay = EncodeDateTime({2026, 12, 16});
const TDateTime kMorning = EncodeDateTime({2026, 12, 16, 10, 20, 30, 45});

// The manual clock never lets a writer flush by itself, so whatever is on
// disk after the owner lets go was written by the logger's destruction.
class IocpLoggerTest : public ::testing::Test {
protected:
    std::string ReadLog(const std::filesystem::path& Name) const { return ReadFileBytes(FFolderPath / Name); }
    bool LogExists(const std::filesystem::path& Name) const { return std::filesystem::exists(FFolderPath / Name); }

    TScratchFolder FFolder;
    // Two missing levels, so creating the folder itself is under test.
    std::filesystem::path FFolderPath = FFolder.Root() / "deep" / "Desk.Log";
    TManualLogClock FClock{kMorning};
    // Declared last: it is built after the path and clock it uses and destroyed before them.
    TIocpLoggerRef FLogger = TIocpLogger::Create(FFolderPath, FClock);
};

// The first line creates both folder levels and a file named by date; the default stamp gives
// 10:20:30:045.
TEST_F(IocpLoggerTest, FirstLineMakesTheFolderAndADatedFileWithMark) {
    FLogger->AppendLog(u"hello", ltNormal, u"");
    FLogger = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 hello\r\n");
}

TEST_F(IocpLoggerTest, EachLineIsStampedWithItsOwnTimeAndPattern) {
    FLogger->AppendLog(u"a", ltNormal, u"");
    // The pattern overload stamps this line alone: "HH-NN" gives 10-20, and the next line uses the
    // default again.
    FLogger->AppendLog(u"b", u"HH-NN", ltNormal, u"");
    // One day is 1.0, so one millisecond is 1/86,400,000 and 045 becomes 046.
    FClock.SetNow(kMorning + 1.0 / 86'400'000);  // one millisecond on
    FLogger->AppendLog(u"c", ltNormal, u"");
    FLogger = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 a\r\n" "10-20 b\r\n" "10:20:30:046 c\r\n");
}

TEST_F(IocpLoggerTest, EachTypeHasItsOwnFile) {
    FLogger->AppendLog(u"n", ltNormal, u"");
    FLogger->AppendLog(u"w", ltWarning, u"");
    FLogger->AppendLog(u"e", ltError, u"");
    FLogger->AppendLog(u"x \u64CD", ltException, u"");
    FLogger->AppendLog(u"n2", ltNormal, u"");
    FLogger = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 n\r\n10:20:30:045 n2\r\n");
    EXPECT_EQ(ReadLog("WAR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 w\r\n");
    EXPECT_EQ(ReadLog("ERR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 e\r\n");
    EXPECT_EQ(ReadLog(u8"操作EXP-2026-12-16.log"),
              "\xEF\xBB\xBF" "10:20:30:045 x \xE6\x93\x8D\r\n");
    // Exactly four entries: nothing besides the four type files is created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolderPath), {}), 4);
}

TEST_F(IocpLoggerTest, LineBreakReplacement) {
    struct TCase {
        std::u16string_view Log, CRLF;
        std::string Expected;
    } cases[] = {
        {u"a\r\nb\nc", u" | ", "a | b | c"},
        {u"a\r\nb", u"\r\n", "a\r\r\nb"},  // the second pass sees the LF put in by the first
        {u"a\r\nb\nc", u"", "a\r\nb\nc"},
        {u"a\rb\n", u"|", "a\rb|"},  // a lone CR stays
        {u"\n\n", u"<br>", "<br><br>"},
    };
    std::string expected = "\xEF\xBB\xBF";
    for (const TCase& c : cases) {
        // The replacement text takes the place of each CR LF pair and then each remaining LF; an
        // empty text leaves the breaks as they are.
        FLogger->AppendLog(c.Log, ltNormal, c.CRLF);
        expected += "10:20:30:045 " + c.Expected + "\r\n";
    }
    FLogger = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"), expected);
}

// The filter set lists the types that pass. The formatting overload is filtered too, and no folder
// is made until a passing line arrives.
TEST_F(IocpLoggerTest, FilteredTypesWriteNothingOpenNothingAndKeepTheCount) {
    FLogger->SetFilters({ltError});
    EXPECT_EQ(FLogger->Filters(), TLogTypeSets{ltError});
    for (TLogType type : {ltNormal, ltWarning, ltException}) FLogger->AppendLog(u"no", type, u"");
    FLogger->AppendLog(u"{}", MakeFormatArgs(1), ltWarning, u"");
    EXPECT_FALSE(std::filesystem::exists(FFolderPath));
    FLogger->AppendLog(u"yes", ltError, u"");
    // A filtered call that kept a reference would keep the logger, and the
    // line would stay in memory.
    FLogger = {};
    EXPECT_EQ(ReadLog("ERR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 yes\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolderPath), {}), 1);
}

// A date change in either direction closes the current writer and opens the file for the new date.
// Going back appends to the existing file without a second mark.
TEST_F(IocpLoggerTest, ChangeOfDateEitherWaySwitchesFiles) {
    FLogger->AppendLog(u"day one", ltWarning, u"");
    FClock.SetNow(EncodeDateTime({2026, 12, 17, 0, 0, 0, 1}));
    FLogger->AppendLog(u"day two", ltWarning, u"");
    // The first day's writer was closed and wrote what it held.
    EXPECT_EQ(ReadLog("WAR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 day one\r\n");
    FClock.SetNow(EncodeDateTime({2026, 12, 16, 23, 59, 59, 999}));
    FLogger->AppendLog(u"set back", ltWarning, u"");
    EXPECT_EQ(ReadLog("WAR-2026-12-17.log"), "\xEF\xBB\xBF" "00:00:00:001 day two\r\n");
    FLogger = {};
    EXPECT_EQ(ReadLog("WAR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 day one\r\n23:59:59:999 set back\r\n");
}

// The error names the full file path. The failed line is lost, and the next call tries to open the
// file again.
TEST_F(IocpLoggerTest, UnopenableFileRaisesAnErrorNamingItAndTheNextLineTriesAgain) {
    // A plain file where the folder should be: the folder cannot be made.
    std::filesystem::create_directories(FFolderPath.parent_path());
    WriteFileBytes(FFolderPath, "in the way");
    try {
        FLogger->AppendLog(u"lost", ltError, u"");
        FAIL() << "no error";
    } catch (const EFileStreamError& error) {
        EXPECT_NE(std::string(error.what()).find((FFolderPath / "ERR-2026-12-16.log").string()), std::string::npos)
            << error.what();
    }
    std::filesystem::remove(FFolderPath);
    FLogger->AppendLog(u"kept", ltError, u"");
    FLogger = {};
    EXPECT_EQ(ReadLog("ERR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 kept\r\n");
}

TEST_F(IocpLoggerTest, FormattingOverloads) {
    FLogger->AppendLog(u"{} items for {}", MakeFormatArgs(3, u"z\u00E9"s), ltNormal, u"");
    // The format and the pattern combine: "{:04d}" gives 0042, and "YYYY/MM/DD HH" gives
    // 2026/12/16 10.
    FLogger->AppendLog(u"{:04d}", MakeFormatArgs(42), u"YYYY/MM/DD HH", ltNormal, u"");
    FLogger->AppendLog(u"own pattern", u"[NN:SS]", ltNormal, u"");
    // Too few arguments throw fmt::format_error to the caller.
    EXPECT_THROW(FLogger->AppendLog(u"{} {}", MakeFormatArgs(1), ltNormal, u""), fmt::format_error);
    FLogger = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"),
              "\xEF\xBB\xBF" "10:20:30:045 3 items for z\xC3\xA9\r\n2026/12/16 10 0042\r\n[20:30] own pattern\r\n");
}

// Each console line is wrapped in an ANSI colour code and a reset, 93 for warnings and 37 for
// normal lines. Once the console is off nothing is printed, but the file still gets every line.
TEST_F(IocpLoggerTest, ConsoleShowsEachTypeInItsColourAndTheFileStillGetsTheLine) {
    FLogger->SetShowConsole(true);
    EXPECT_TRUE(FLogger->ShowConsole());
    ::testing::internal::CaptureStdout();
    FLogger->AppendLog(u"w", ltWarning, u"");
    FLogger->AppendLog(u"n", ltNormal, u"");
    FLogger->SetShowConsole(false);
    FLogger->AppendLog(u"quiet", ltError, u"");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\x1b[93m" "10:20:30:045 w\r\n" "\x1b[0m" "\x1b[37m" "10:20:30:045 n\r\n" "\x1b[0m");
    FLogger = {};
    EXPECT_EQ(ReadLog("WAR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 w\r\n");
}

TEST_F(IocpLoggerTest, ReferenceHeldElsewhereOutlivesTheOwner) {
    TIocpLoggerRef other = FLogger;
    FLogger = {};
    other->AppendLog(u"late", ltNormal, u"");
    // The file is made empty at the append; its bytes come only when the last reference goes.
    EXPECT_EQ(std::filesystem::file_size(FFolderPath / "2026-12-16.log"), 0u);
    other = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 late\r\n");
}

}  // namespace
}  // namespace quorvel::test
