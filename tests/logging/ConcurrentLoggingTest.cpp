// Several threads log several types at once while the writers flush on
// their own threads: every line arrives once, and the lines of one thread
// and type keep their order.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "logging/IocpLogger.h"
#include "tests/logging/LogTestSupport.h"

namespace quorvel::test {
namespace {

// Four threads write 3000 lines each. The type is (thread + line) % kLogTypeCount, so every thread
// writes to every file and each line's file can be checked from its numbers.
TEST(ConcurrentLoggingTest, EveryLineArrivesOnceInOrderPerType) {
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 3000;
    TScratchFolder folder;
    // A fixed clock gives every line the same stamp and every file the same date.
    const TFixedDateClock clock(EncodeDateTime({2026, 12, 16, 10, 20, 30, 45}));
    {
        TIocpLoggerRef logger = TIocpLogger::Create(folder.Root(), clock);
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                for (int line = 0; line < kLinesPerThread; ++line) {
                    const auto type = static_cast<TLogType>((thread + line) % kLogTypeCount);
                    const std::string text = std::to_string(thread) + " " + std::to_string(line);
                    logger->AppendLog(TUnicodeString(text.begin(), text.end()), type, u"");
                }
            });
        }
    }  // threads joined, then the owner lets go

    // Indexed by type value; the normal type's file has no prefix.
    const std::filesystem::path names[kLogTypeCount] = {u8"2026-12-16.log", u8"WAR-2026-12-16.log",
                                                        u8"ERR-2026-12-16.log", u8"操作EXP-2026-12-16.log"};
    std::set<std::pair<int, int>> seen;
    int total = 0;
    for (int type = 0; type < kLogTypeCount; ++type) {
        const std::string content = ReadFileBytes(folder.Root() / names[type]);
        ASSERT_EQ(content.substr(0, 3), kByteOrderMark) << names[type];
        std::istringstream lines(content.substr(3));
        std::map<int, int> last;  // thread -> its last line number in this file
        // getline splits at LF, so the CR stays at the end of each line; the stream then reads
        // stamp, thread and number.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string stamp;
            int thread = -1, number = -1;
            fields >> stamp >> thread >> number;
            ASSERT_EQ(stamp, "10:20:30:045") << line;
            ASSERT_EQ(line.back(), '\r') << line;
            ASSERT_TRUE(thread >= 0 && thread < kThreads && number >= 0 && number < kLinesPerThread) << line;
            EXPECT_EQ((thread + number) % kLogTypeCount, type) << names[type] << ": " << line;
            // Order is only checked per thread within one file; lines in different files have no
            // relative order.
            if (last.count(thread) != 0) {
                EXPECT_GT(number, last[thread]) << names[type] << ": " << line;
            }
            last[thread] = number;
            seen.emplace(thread, number);
            ++total;
        }
    }
    // The set size proves no line is missing, and the equal total proves none came twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    EXPECT_EQ(total, kThreads * kLinesPerThread);
}

}  // namespace
}  // namespace quorvel::test
