#include "logging/CacheFileStream.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform/text/NarrowText.h"

namespace quorvel {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint32_t kSleepSlice = 100;

[[noreturn]] void RaiseOpenError(const std::filesystem::path& FileName, const char* Reason) {
    throw EFileStreamError("Cannot open file \"" + FileName.string() + "\". " + Reason);
}

// Large enough that a second's volume is a few hundred blocks, one write
// call, small enough that a quiet log touches little memory.
constexpr std::size_t kBlockSize = 256 * 1024;

// A writer's stop waits on an atomic (its stop callback), and libstdc++
// makes its table for such waits on first use, registering the table's
// clean-up with atexit. The Windows C runtime holds its atexit lock while
// exit runs the handlers, so a first use by a writer stopping during exit
// (the global logger's clean-up joins it) would wait for that lock forever.
// The table is made before any writer runs.
void MakeAtomicWaitTable() {
    static const bool made = [] {
        std::atomic<int> any{0};
        any.notify_one();
        return true;
    }();
    (void)made;
}

}  // namespace

std::uint32_t TicksBetween(std::uint32_t Start, std::uint32_t Now) {
    return Now >= Start ? Now - Start : Now + (0xFFFFFFFFu - Start);
}

TAppendFile TCacheFileStream::OpenFile(const std::filesystem::path& FileName) {
    try {
        return TAppendFile(FileName);
    } catch (const EFileError& Error) {
        RaiseOpenError(FileName, Error.what());
    }
}

TCacheFileStream::TCacheFileStream(const std::filesystem::path& AFileName, const TLogClock& Clock)
    : TCacheFileStream(AFileName, OpenFile(AFileName), Clock) {}

TCacheFileStream::TCacheFileStream(const std::filesystem::path& FileName, TAppendFile File, const TLogClock& Clock)
    : FFileName(FileName),
      FFileStream(std::move(File)),
      FMarkInBlocks(FFileStream.Created()),
      FClock(Clock),
      FFileTime(Clock.Now()) {
    // The mark reaches the file with the first flush, ahead of the first line.
    if (FMarkInBlocks) AppendStr(kUtf8ByteOrderMark);
    MakeAtomicWaitTable();
    FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

TCacheFileStream::~TCacheFileStream() {
    FThread.request_stop();
    FThread.join();
}

std::int32_t TCacheFileStream::Write(const void* Buffer, std::int32_t Count) {
    if (Count <= 0) return 0;
    const char* bytes = static_cast<const char*>(Buffer);
    const char* const end = bytes + Count;
    std::scoped_lock lock(FLocker);
    while (bytes < end) {
        TBlock& block = BlockWithRoom();
        const std::size_t part = std::min(static_cast<std::size_t>(end - bytes), kBlockSize - block.size());
        block.insert(block.end(), bytes, bytes + part);
        bytes += part;
    }
    return Count;
}

TCacheFileStream::TBlock& TCacheFileStream::BlockWithRoom() {
    if (FActive.empty() || FActive.back().size() == kBlockSize) {
        if (FFree.empty()) {
            FActive.emplace_back().reserve(kBlockSize);
        } else {
            FActive.push_back(std::move(FFree.back()));
            FFree.pop_back();
        }
    }
    return FActive.back();
}

void TCacheFileStream::AppendStr(std::string_view S) { Write(S.data(), static_cast<std::int32_t>(S.size())); }

void TCacheFileStream::AppendStr(std::u16string_view S) { AppendStr(Utf16ToUtf8(S)); }

void TCacheFileStream::Flush() {
    std::scoped_lock flushing(FFlushLocker);
    {
        std::scoped_lock lock(FLocker);
        if (FActive.empty()) return;
        std::swap(FActive, FFlushing);
    }
    // Appends go on into other blocks meanwhile.
    std::vector<std::string_view> parts;
    parts.reserve(FFlushing.size() + 1);
    // A file we made has its mark in the blocks until its first flush.
    if (ReopenIfGone() && !FMarkInBlocks) parts.push_back(kUtf8ByteOrderMark);
    FMarkInBlocks = false;
    for (const TBlock& block : FFlushing) parts.emplace_back(block.data(), block.size());
    FFileStream.Append(parts);
    FFileStream.Sync();
    for (TBlock& block : FFlushing) block.clear();  // keeps its capacity
    std::scoped_lock lock(FLocker);
    std::move(FFlushing.begin(), FFlushing.end(), std::back_inserter(FFree));
    FFlushing.clear();
}

bool TCacheFileStream::ReopenIfGone() {
    // Once per flush, not per line: two status calls a second are nothing
    // beside the write and the sync.
    if (FFileStream.IsAt(FFileName)) return false;
    // Deleted (by a clean-up of the folder, or with it) or renamed away:
    // lines written on would be lost with the old file.
    std::error_code ignored;
    std::filesystem::create_directories(FFileName.parent_path(), ignored);  // a failure shows when the file opens
    try {
        FFileStream = TAppendFile(FFileName);
        return FFileStream.Created();
    } catch (const EFileError&) {
        return false;  // the next flush tries again
    }
}

void TCacheFileStream::Terminate() { FThread.request_stop(); }

void TCacheFileStream::Execute(std::stop_token Stop) {
    std::uint32_t start = FClock.TickCount();
    while (!Stop.stop_requested()) {
        if (TicksBetween(start, FClock.TickCount()) < FlushInterval()) {
            FClock.Sleep(kSleepSlice, Stop);
        } else {
            Flush();
            start = FClock.TickCount();
        }
    }
    Flush();
}

}  // namespace quorvel
