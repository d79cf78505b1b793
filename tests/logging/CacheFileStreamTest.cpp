/*
 * Tests TCacheFileStream, a log file writer that buffers appends and puts them on disk on Flush,
 * on destruction, or from its own thread once its flush interval has passed on the clock's tick
 * counter. TManualLogClock drives that thread one slice per Step, so each test decides when a
 * timed flush may happen. The last test passes no clock at all. The cases cover the byte-order
 * mark on new files, appends to existing files, UTF-16 input, tick wrap arithmetic, interval
 * changes, open errors, sharing with readers, large appends and flushes from two threads.
 */
#include "logging/CacheFileStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "tests/logging/LogTestSupport.h"

namespace quorvel::test {
namespace {

const TDateTime kSomeDay = EncodeDateTime({2026, 12, 16, 10, 20, 30, 45});

// Members initialise in declaration order: FFile needs FFolder's root. The file does not exist yet
// when a test starts.
class CacheFileStreamTest : public ::testing::Test {
protected:
    TScratchFolder FFolder;
    std::filesystem::path FFile = FFolder.Root() / "file.log";
    TManualLogClock FClock{kSomeDay};
};

// TicksBetween must give the plain difference when Now is not below Start, and one less than the
// modular difference when the counter wrapped. For example, 0xFFFFFFF0 to 0x10 is 0x20 apart
// modulo 2^32, and the expected result is 0x1F.
TEST(TicksBetweenTest, CountsAcrossTheWrapOneShort) {
    struct TCase {
        std::uint32_t Start, Now, Expected;
    } cases[] = {
        {0, 0, 0},
        {5, 1005, 1000},
        {0xFFFFFFF0u, 0xFFFFFFFFu, 15},
        {0xFFFFFFF0u, 0x10u, 0x1Fu},  // modular difference 0x20
        {0xFFFFFFFFu, 0, 0},          // modular difference 1
    };
    for (const TCase& c : cases) EXPECT_EQ(TicksBetween(c.Start, c.Now), c.Expected) << c.Start << " -> " << c.Now;
}

// Construction creates the file empty. Write reports the bytes it took (7), and nothing reaches
// the disk before Flush.
TEST_F(CacheFileStreamTest, NewFileGetsTheByteOrderMarkAtTheFirstFlush) {
    TCacheFileStream stream(FFile, FClock);
    EXPECT_EQ(stream.FileTime(), kSomeDay);
    EXPECT_EQ(stream.Write("line 1\n", 7), 7);
    stream.AppendStr(std::string_view("line 2\n"));
    EXPECT_EQ(ReadFileBytes(FFile), "") << "the mark waits in the buffer";
    stream.Flush();
    EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "line 1\nline 2\n");
}

TEST_F(CacheFileStreamTest, ExistingFileIsAppendedToWithoutMark) {
    // An existing file, even an empty one, gets no mark. The mark is only written to a file the
    // stream creates. Leaving the inner scope destroys the stream, which writes.
    for (const std::string existing : {"", "old\n"}) {
        WriteFileBytes(FFile, existing);
        {
            TCacheFileStream stream(FFile, FClock);
            stream.AppendStr(std::string_view("new\n"));
        }
        EXPECT_EQ(ReadFileBytes(FFile), existing + "new\n");
    }
}

// Zero and negative lengths take nothing, and empty views add nothing, yet the new file still
// receives its mark when the stream is destroyed.
TEST_F(CacheFileStreamTest, WriteOfNothingChangesNothing) {
    {
        TCacheFileStream stream(FFile, FClock);
        EXPECT_EQ(stream.Write("x", 0), 0);
        EXPECT_EQ(stream.Write("x", -1), 0);
        stream.AppendStr(std::string_view());
        stream.AppendStr(std::u16string_view());
    }
    EXPECT_EQ(ReadFileBytes(FFile), kByteOrderMark);
}

// Each code point is encoded separately: U+00E9 takes 2 bytes, U+64CD takes 3, and the surrogate
// pair for U+1F600 becomes 4.
TEST_F(CacheFileStreamTest, Utf16TextIsAppendedAsUtf8) {
    {
        TCacheFileStream stream(FFile, FClock);
        stream.AppendStr(u"z\u00E9\u64CD\U0001F600");
    }
    EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "z\xC3\xA9\xE6\x93\x8D\xF0\x9F\x98\x80");
}

// With nothing appended, neither the thread's turns, nor Flush, nor destruction writes, so the
// modification time stays as it was.
TEST_F(CacheFileStreamTest, IdleWriterNeverTouchesAnExistingFile) {
    WriteFileBytes(FFile, "old\n");
    const auto before = std::filesystem::last_write_time(FFile);
    {
        TCacheFileStream stream(FFile, FClock);
        for (int slice = 0; slice < 25; ++slice) ASSERT_TRUE(FClock.Step());
        stream.Flush();
    }
    EXPECT_EQ(ReadFileBytes(FFile), "old\n");
    EXPECT_EQ(std::filesystem::last_write_time(FFile), before);
}

TEST_F(CacheFileStreamTest, DestroyRightAfterWriteLeavesTheBytesOnDisk) {
    // The manual clock never lets the thread flush by itself: only the
    // destruction can have written the bytes.
    for (int round = 0; round < 3; ++round) {
        const std::string line = "round " + std::to_string(round) + "\n";
        {
            TCacheFileStream stream(FFile, FClock);
            stream.AppendStr(std::string_view(line));
        }
        // find rather than equality, because the file keeps the mark and earlier rounds.
        EXPECT_NE(ReadFileBytes(FFile).find(line), std::string::npos) << line;
    }
}

// The thread flushes once FlushInterval has passed on the tick counter,
// checked every 100 ms slice; an interval across the wrap counts one short
// and takes one more slice.
TEST_F(CacheFileStreamTest, FlushRhythmAcrossTheTickWrap) {
    // Slices appear to be 100 ticks each, so 1000 needs 10. Starting at 0xFFFFFFFF-1000, the first
    // interval ends exactly at 0xFFFFFFFF, but the second crosses the wrap and counts 999 after 10
    // slices, so it needs an 11th.
    struct TCase {
        std::uint32_t StartTicks;
        std::uint32_t Interval;
        int SlicesToFirstFlush;
        int SlicesToSecondFlush;
    } cases[] = {
        {1000, 1000, 10, 10},
        {0xFFFFFFFFu - 1000, 1000, 10, 11},  // first ends on the last tick before the wrap
        {0xFFFFFFFFu - 999, 1000, 11, 10},   // first ends one tick past it
        {0xFFFFFFFFu, 1000, 11, 10},
        {1000, 300, 3, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.StartTicks);
        std::filesystem::remove(FFile);
        // The file is removed first so the stream creates it again with a mark. The stream is
        // declared after the clock, so it is destroyed first in each iteration.
        TManualLogClock clock(kSomeDay, c.StartTicks);
        TCacheFileStream stream(FFile, clock);
        stream.SetFlushInterval(c.Interval);
        stream.AppendStr(std::string_view("a"));
        int slices = 0;
        // The file exists but stays empty until the first timed flush; 30 slices is the cap.
        while (std::filesystem::file_size(FFile) == 0 && slices < 30) {
            ASSERT_TRUE(clock.Step());
            ++slices;
        }
        EXPECT_EQ(slices, c.SlicesToFirstFlush);
        stream.AppendStr(std::string_view("b"));
        // The second interval counts from the first flush. One slice short, only "a" is there; the
        // next slice brings "b".
        for (int slice = 1; slice < c.SlicesToSecondFlush; ++slice) ASSERT_TRUE(clock.Step());
        EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "a");
        ASSERT_TRUE(clock.Step());
        EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "ab");
    }
}

// Five slices do not flush under the default interval. Once 200 is set, the next slice flushes, so
// the time already elapsed is judged against the new interval.
TEST_F(CacheFileStreamTest, NewFlushIntervalTakesEffectAtTheNextTurn) {
    TCacheFileStream stream(FFile, FClock);
    stream.AppendStr(std::string_view("a"));
    for (int slice = 0; slice < 5; ++slice) ASSERT_TRUE(FClock.Step());
    EXPECT_EQ(ReadFileBytes(FFile), "");
    stream.SetFlushInterval(200);
    ASSERT_TRUE(FClock.Step());
    EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "a");
}

TEST_F(CacheFileStreamTest, MissingFolderRaisesAnErrorNamingTheFile) {
    const std::filesystem::path file = FFolder.Root() / "missing" / "x.log";
    try {
        TCacheFileStream stream(file, FClock);
        FAIL() << "opened";
    } catch (const EFileStreamError& error) {
        // The constructor throws instead of leaving a stream without a file, and the message
        // carries the full path.
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
}

// While one stream holds the file, a second stream on it throws, but plain reads succeed. After
// release, a new stream appends after the existing bytes without another mark.
TEST_F(CacheFileStreamTest, SecondWriterIsRefusedWhileReadersAreNot) {
    auto writer = std::make_unique<TCacheFileStream>(FFile, FClock);
    writer->AppendStr(std::string_view("first\n"));
    writer->Flush();
    EXPECT_THROW(TCacheFileStream second(FFile, FClock), EFileStreamError);
    EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "first\n") << "a reader reads while it is open";
    writer.reset();
    TCacheFileStream next(FFile, FClock);
    next.AppendStr(std::string_view("next\n"));
    next.Flush();
    EXPECT_EQ(ReadFileBytes(FFile), std::string(kByteOrderMark) + "first\nnext\n");
}

// Appends of many sizes, one of several blocks and many that end inside
// one, over two flushes so that the second reuses the blocks of the first.
TEST_F(CacheFileStreamTest, AppendsAcrossBlocksKeepEveryByteInOrder) {
    std::string expected(kByteOrderMark);
    {
        TCacheFileStream stream(FFile, FClock);
        for (int round = 0; round < 2; ++round) {
            std::string data;
            for (int record = 0; data.size() < 1'500'000; ++record) {
                data += std::to_string(round) + ":" + std::to_string(record);
                // Record lengths run from 0 to 4999 through record * 7919 % 5000. After one
                // 700,000-byte append, the rest goes in 4099-byte pieces, and substr shortens the
                // last piece.
                data.append(static_cast<std::size_t>(record * 7919 % 5000), 'a' + record % 26);
                data += '\n';
            }
            stream.AppendStr(std::string_view(data).substr(0, 700'000));
            for (std::size_t at = 700'000; at < data.size(); at += 4099)
                stream.AppendStr(std::string_view(data).substr(at, 4099));
            stream.Flush();
            expected += data;
            // After each flush the file must equal the mark plus all data so far, so the second
            // round lands after the first.
            EXPECT_EQ(ReadFileBytes(FFile), expected) << "round " << round;
        }
    }
    EXPECT_EQ(ReadFileBytes(FFile), expected);
}

// Flushes from the writer's own thread (interval 0: one per turn) and from
// another thread overlap an appender; the file must hold every record once,
// in append order.
TEST_F(CacheFileStreamTest, ConcurrentFlushesKeepTheAppendOrder) {
    constexpr int kRecords = 20000;
    std::string expected(kByteOrderMark);
    for (int record = 0; record < kRecords; ++record) expected += std::to_string(record) + "\n";
    {
        // With no clock given, the stream runs on real time. Interval 0 makes its thread flush on
        // every turn.
        TCacheFileStream stream(FFile);
        stream.SetFlushInterval(0);
        std::atomic<bool> appending{true};
        // Declared after the stream, so the jthread joins before the stream is destroyed and never
        // flushes a dead object.
        std::jthread flusher([&] {
            while (appending.load()) stream.Flush();
        });
        for (int record = 0; record < kRecords; ++record) stream.AppendStr(std::to_string(record) + "\n");
        appending = false;
    }
    EXPECT_EQ(ReadFileBytes(FFile), expected);
}

}  // namespace
}  // namespace quorvel::test
