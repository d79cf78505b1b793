/*
 * Tests the process-wide logging functions, which run through one shared logger. The fixture
 * starts it in a scratch folder with a manual clock, which never flushes on its own, so tests call
 * StopGlobalLogger before reading the files. TearDown then stops it again, so a second stop must
 * do nothing. The cases cover the blank line that ends each WriteLogLine entry, widening from the
 * system code set, filters, repeated starts, references that outlive the stop, the standard-error
 * fallback and open errors reaching the caller.
 */
#include "logging/ULogger.h"

#include <gtest/gtest.h>

#include "logging/IocpLogger.h"
#include "tests/logging/LogTestSupport.h"

namespace quorvel::test {
namespace {

class GlobalLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { StartGlobalLogger(FFolder.Root(), FClock); }
    void TearDown() override { StopGlobalLogger(); }
    std::string ReadLog(const std::string& Name) const { return ReadFileBytes(FFolder.Root() / Name); }

    TScratchFolder FFolder;
    TManualLogClock FClock{EncodeDateTime({2026, 12, 16, 10, 20, 30, 45})};
};

// WriteLogLine adds CR LF CR LF after the text and keeps the text's own CR LF unchanged.
TEST_F(GlobalLoggerTest, WriteLogLineEndsEveryEntryWithAnEmptyLine) {
    WriteLogLine(TAnsiString("abc"), ltError);
    WriteLogLine(TAnsiString("two\r\nlines"), ltError);
    StopGlobalLogger();
    EXPECT_EQ(ReadLog("ERR-2026-12-16.log"),
              "\xEF\xBB\xBF" "10:20:30:045 abc\r\n\r\n" "10:20:30:045 two\r\nlines\r\n\r\n");
}

// The code set applies only within the scope; the bytes are widened from it and stored as UTF-8.
TEST_F(GlobalLoggerTest, WriteLogLineWidensFromTheSystemCodeSet) {
    {
        const TScopedCodeSet gbk("GBK");
        WriteLogLine(TAnsiString("\xB2\xD9\xD7\xF7"), ltNormal);  // "操作" in GBK
    }
    StopGlobalLogger();
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 \xE6\x93\x8D\xE4\xBD\x9C\r\n\r\n");
}

TEST_F(GlobalLoggerTest, WriteLogLineReplacesBytesThatAreNotUtf8InAUtf8CodeSet) {
    {
        const TScopedCodeSet utf8("UTF-8");
        WriteLogLine(TAnsiString("a\xFF" "b \xE6\x93"), ltNormal);  // a cut sequence: one "?" a byte
    }
    StopGlobalLogger();
#ifdef _WIN32
    // Windows' own UTF-8 conversion gives U+FFFD for each ill-formed part,
    // one for the cut sequence (Wine does the same).
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 a\xEF\xBF\xBD" "b \xEF\xBF\xBD\r\n\r\n");
#else
    // Elsewhere, every byte outside a well-formed sequence becomes one "?": one for 0xFF and two
    // for the cut pair.
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 a?b ??\r\n\r\n");
#endif
}

TEST_F(GlobalLoggerTest, WriteLogLineOfAFilteredTypeOpensNoFile) {
    GlobalLogger()->SetFilters({ltNormal});
    WriteLogLine(TAnsiString("dropped"), ltError);
    WriteLogLine(TAnsiString("kept"), ltNormal);
    StopGlobalLogger();
    EXPECT_FALSE(std::filesystem::exists(FFolder.Root() / "ERR-2026-12-16.log"));
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 kept\r\n\r\n");
}

// The given text replaces the line break, and this entry ends with a single CR LF, unlike
// WriteLogLine.
TEST_F(GlobalLoggerTest, AppendGlobalLogPassesTheLineBreakText) {
    AppendGlobalLog(u"a\nb", ltWarning, u" / ");
    StopGlobalLogger();
    EXPECT_EQ(ReadLog("WAR-2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 a / b\r\n");
}

// A start while a logger runs is ignored: lines still go to the first folder, and the other folder
// stays empty.
TEST_F(GlobalLoggerTest, StartingTwiceKeepsTheRunningLogger) {
    TScratchFolder other;
    StartGlobalLogger(other.Root(), FClock);
    WriteLogLine(TAnsiString("x"), ltNormal);
    StopGlobalLogger();
    EXPECT_TRUE(std::filesystem::exists(FFolder.Root() / "2026-12-16.log"));
    EXPECT_TRUE(std::filesystem::is_empty(other.Root()));
}

// GlobalLogger hands out a shared reference. After the stop the global one is empty, but the held
// reference still logs, and the file is written when that reference is dropped.
TEST_F(GlobalLoggerTest, ReferenceFromGlobalLoggerKeepsItAliveAfterTheStop) {
    TIocpLoggerRef logger = GlobalLogger();
    ASSERT_TRUE(logger);
    StopGlobalLogger();
    EXPECT_FALSE(GlobalLogger());
    logger->AppendLog(u"still here", ltNormal, u"");
    logger = {};
    EXPECT_EQ(ReadLog("2026-12-16.log"), "\xEF\xBB\xBF" "10:20:30:045 still here\r\n");
}

// With no logger, the bare text and CR LF go to standard error with no stamp, and no file is made.
TEST_F(GlobalLoggerTest, WithoutARunningLoggerLinesGoToStandardError) {
    StopGlobalLogger();
    ::testing::internal::CaptureStderr();
    WriteLogLine(TAnsiString("stray"), ltError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "stray\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(FFolder.Root()));
}

TEST_F(GlobalLoggerTest, UnopenableFileReachesTheCallerOfWriteLogLine) {
    StopGlobalLogger();
    StartGlobalLogger(FFolder.Root() / "blocked" / "Desk.Log", FClock);
    // The blocking file is written only after the start, so the start does not create the folder;
    // the error comes on the first line.
    WriteFileBytes(FFolder.Root() / "blocked", "a file, not a folder");
    EXPECT_THROW(WriteLogLine(TAnsiString("lost"), ltNormal), EFileStreamError);
    std::filesystem::remove(FFolder.Root() / "blocked");
    WriteLogLine(TAnsiString("kept"), ltNormal);
    StopGlobalLogger();
    EXPECT_EQ(ReadFileBytes(FFolder.Root() / "blocked" / "Desk.Log" / "2026-12-16.log"),
              "\xEF\xBB\xBF" "10:20:30:045 kept\r\n\r\n");
}

}  // namespace
}  // namespace quorvel::test
