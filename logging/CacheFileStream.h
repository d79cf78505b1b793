#pragma once
// Append-only file writer with its own thread. Appends are memory copies
// into fixed-size blocks; about once a second the thread takes the blocks
// filled so far and writes them to the end of the file while appends go on
// into fresh ones, so an appender never waits for the disk. Written blocks
// are kept for reuse: the pool grows to the largest volume in flight and
// never shrinks, and growing it copies nothing already appended.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "logging/DateTime.h"
#include "logging/LogClock.h"
#include "platform/file/AppendFile.h"

namespace quorvel {

// A log file that cannot be created or opened; the message names the file.
class EFileStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Milliseconds from Start to Now on the wrapping tick counter. Across a wrap
// the result is one less than the true difference.
std::uint32_t TicksBetween(std::uint32_t Start, std::uint32_t Now);

class TCacheFileStream {
public:
    // Opens AFileName for appending, or creates it with a UTF-8 byte-order
    // mark waiting in the buffer, and starts the thread. The file is locked
    // against other writers, never against readers; a file that another
    // writer holds fails to open like a missing folder does. When the file
    // is deleted or another one takes its path meanwhile (where the system
    // lets that happen to an open file), the next flush opens the path anew
    // (making the file, with its mark, and its folder as needed) and goes
    // on there.
    explicit TCacheFileStream(const std::filesystem::path& AFileName, const TLogClock& Clock = SystemLogClock());
    // Stops the thread, whose last flush writes every appended byte.
    ~TCacheFileStream();
    TCacheFileStream(const TCacheFileStream&) = delete;
    TCacheFileStream& operator=(const TCacheFileStream&) = delete;

    // Appends Count bytes and returns Count, or 0 when Count is 0 or less.
    std::int32_t Write(const void* Buffer, std::int32_t Count);
    // Appends the bytes of S (raw or UTF-8).
    void AppendStr(std::string_view S);
    // Appends S encoded as UTF-8.
    void AppendStr(std::u16string_view S);
    // Writes what is buffered to the end of the file now, on this thread.
    void Flush();
    // Asks the thread to end; it flushes once more on its way out.
    void Terminate();

    TDateTime FileTime() const { return FFileTime; }
    std::uint32_t FlushInterval() const { return FFlushInterval.load(std::memory_order_relaxed); }
    void SetFlushInterval(std::uint32_t Value) { FFlushInterval.store(Value, std::memory_order_relaxed); }

private:
    // Capacity kBlockSize, never more, so that appends never move its bytes.
    using TBlock = std::vector<char>;
    using TBlocks = std::vector<TBlock>;
    TCacheFileStream(const std::filesystem::path& FileName, TAppendFile File, const TLogClock& Clock);
    static TAppendFile OpenFile(const std::filesystem::path& FileName);
    // Opens the path anew when the open file is no longer there, under
    // FFlushLocker; true when the new file was made and wants the mark.
    // Where that fails, the old file goes on for now.
    bool ReopenIfGone();
    void Execute(std::stop_token Stop);
    // The block to append to, under FLocker: the last active one while it
    // has room, else a free or a new one.
    TBlock& BlockWithRoom();

    const std::filesystem::path FFileName;
    TAppendFile FFileStream;  // under FFlushLocker once the thread runs
    bool FMarkInBlocks = false;  // no flush yet of a file we made; under FFlushLocker
    const TLogClock& FClock;
    TDateTime FFileTime;
    std::mutex FLocker;       // FActive, FFree and the exchange; never held during disk work
    std::mutex FFlushLocker;  // one flush at a time and FFlushing; never taken by Write
    TBlocks FActive;          // appended since the last flush began, in order
    TBlocks FFlushing;        // being written by the flush
    TBlocks FFree;            // empty, for reuse
    std::atomic<std::uint32_t> FFlushInterval{1000};
    std::jthread FThread;  // last: starts once every other field is set
};

}  // namespace quorvel
