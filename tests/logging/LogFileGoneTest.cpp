// A day's log file that goes while the logger runs, deleted by a clean-up or
// renamed away: the lines that follow land in a new file at the path. On
// Windows the open file cannot go: it is shared for reading only.
#include "logging/IocpLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/logging/LogTestSupport.h"

namespace quorvel::test {
namespace {

const TDateTime kMorning = EncodeDateTime({2026, 12, 16, 10, 20, 30, 45});

std::string Line(const std::string& Text) { return "10:20:30:045 " + Text + "\r\n"; }

class TLoggerAtWork {
protected:
    // Lets the writer's thread reach its next flush; the manual clock never
    // lets it flush otherwise.
    void LetAFlushPass() {
        for (int slice = 0; slice < 10; ++slice) ASSERT_TRUE(FClock.Step());
    }

    TScratchFolder FFolder;
    std::filesystem::path FLogFolder = FFolder.Root() / "Desk.Log";
    std::filesystem::path FFile = FLogFolder / "2026-12-16.log";
    TManualLogClock FClock{kMorning};
    TIocpLoggerRef FLogger = TIocpLogger::Create(FLogFolder, FClock);
};

#ifndef _WIN32
struct TGoneCase {
    const char* Name;
    bool FlushedBefore;  // whether the first line had reached the file
    void (*Take)(const std::filesystem::path& Folder, const std::filesystem::path& File);
    std::string Expected;  // at the path afterwards
};

void PrintTo(const TGoneCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LogFileGoneTest : public TLoggerAtWork, public ::testing::TestWithParam<TGoneCase> {};

TEST_P(LogFileGoneTest, LaterLinesLandInANewFileAtThePath) {
    const TGoneCase& c = GetParam();
    FLogger->AppendLog(u"before", ltNormal, u"");
    if (c.FlushedBefore) {
        LetAFlushPass();
        ASSERT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + Line("before"));
    }
    c.Take(FLogFolder, FFile);
    FLogger->AppendLog(u"after", ltNormal, u"");
    LetAFlushPass();
    EXPECT_EQ(ReadFileBytes(FFile), c.Expected) << "at the first flush";
    FLogger->AppendLog(u"later", ltNormal, u"");
    FLogger = {};
    EXPECT_EQ(ReadFileBytes(FFile), c.Expected + Line("later"));
    if (std::filesystem::exists(FLogFolder / "away.log")) {
        EXPECT_EQ(ReadFileBytes(FLogFolder / "away.log"), std::string(kByteOrderMark) + Line("before"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileGoneTest,
    ::testing::Values(
        TGoneCase{"Deleted", true, [](const auto&, const auto& File) { std::filesystem::remove(File); },
                  std::string(kByteOrderMark) + Line("after")},
        TGoneCase{"FolderDeleted", true, [](const auto& Folder, const auto&) { std::filesystem::remove_all(Folder); },
                  std::string(kByteOrderMark) + Line("after")},
        TGoneCase{"RenamedAwayAndAnotherMade", true,
                  [](const auto& Folder, const auto& File) {
                      std::filesystem::rename(File, Folder / "away.log");
                      WriteFileBytes(File, "made by someone else\r\n");
                  },
                  "made by someone else\r\n" + Line("after")},
        // The mark and the buffered line go to the new file, the mark once.
        TGoneCase{"DeletedBeforeTheFirstFlush", false,
                  [](const auto&, const auto& File) { std::filesystem::remove(File); },
                  std::string(kByteOrderMark) + Line("before") + Line("after")}),
    [](const ::testing::TestParamInfo<TGoneCase>& Info) { return std::string(Info.param.Name); });
#else
class LogFileHeldTest : public TLoggerAtWork, public ::testing::Test {};

// Without FILE_SHARE_DELETE nobody can delete or rename the open file, so
// it never goes and no line is lost.
TEST_F(LogFileHeldTest, DeletingOrRenamingTheOpenFileIsRefused) {
    FLogger->AppendLog(u"before", ltNormal, u"");
    LetAFlushPass();
    std::error_code error;
    EXPECT_FALSE(std::filesystem::remove(FFile, error));
    EXPECT_TRUE(error) << "deleted";
    std::filesystem::remove_all(FLogFolder, error);
    EXPECT_TRUE(error) << "folder deleted";
    std::filesystem::rename(FFile, FLogFolder / "away.log", error);
    EXPECT_TRUE(error) << "renamed";
    FLogger->AppendLog(u"after", ltNormal, u"");
    FLogger = {};
    EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + Line("before") + Line("after"));
}

// Windows refuses to rename a folder while a file in it is open (seen in
// beeware/briefcase#1780); Wine renames it. Where it moves, the file's
// identity no longer matches the path and later lines land in a new file
// there, as on Linux.
TEST_F(LogFileHeldTest, NoLineIsLostWhenTheFolderIsRenamed) {
    FLogger->AppendLog(u"before", ltNormal, u"");
    LetAFlushPass();
    const std::filesystem::path moved = FFolder.Root() / "Moved.Log";
    std::error_code error;
    std::filesystem::rename(FLogFolder, moved, error);
    FLogger->AppendLog(u"after", ltNormal, u"");
    FLogger = {};
    if (error) {
        EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + Line("before") + Line("after"));
    } else {
        EXPECT_EQ(ReadFileBytes(moved / FFile.filename()), std::string(kByteOrderMark) + Line("before"));
        EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + Line("after"));
    }
}
#endif

}  // namespace
}  // namespace quorvel::test
