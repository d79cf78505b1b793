// A day's log file that goes while the logger runs, deleted by a clean-up or
// renamed away: the lines that follow land in a new file at the path.
#include "logging/IocpLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/logging/LogTestSupport.h"

namespace quorvel::test {
namespace {

const TDateTime kMorning = EncodeDateTime({2026, 12, 16, 10, 20, 30, 45});

std::string Line(const std::string& Text) { return "10:20:30:045 " + Text + "\r\n"; }

struct TGoneCase {
    const char* Name;
    bool FlushedBefore;  // whether the first line had reached the file
    void (*Take)(const std::filesystem::path& Folder, const std::filesystem::path& File);
    std::string Expected;  // at the path afterwards
};

void PrintTo(const TGoneCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LogFileGoneTest : public ::testing::TestWithParam<TGoneCase> {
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

}  // namespace
}  // namespace quorvel::test
