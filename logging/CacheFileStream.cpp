#include "logging/CacheFileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <span>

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

// Writes every part, in as few calls as the system takes, unless the disk
// refuses; what it refuses is lost, and the next flush goes on.
void WriteAll(int Descriptor, std::vector<iovec> Parts) {
    std::span<iovec> rest(Parts);
    while (!rest.empty()) {
        const int count = static_cast<int>(std::min<std::size_t>(rest.size(), IOV_MAX));
        const ssize_t written = ::writev(Descriptor, rest.data(), count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        // A short write may end inside a part.
        for (std::size_t done = static_cast<std::size_t>(written); done > 0;) {
            iovec& part = rest.front();
            const std::size_t taken = std::min(done, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            done -= taken;
            if (part.iov_len == 0) rest = rest.subspan(1);
        }
    }
}

}  // namespace

std::uint32_t TicksBetween(std::uint32_t Start, std::uint32_t Now) {
    return Now >= Start ? Now - Start : Now + (0xFFFFFFFFu - Start);
}

TCacheFileStream::TOpenedFile TCacheFileStream::OpenFile(const std::filesystem::path& FileName) {
    // O_EXCL tells a file of our own making from one that was there, without
    // a window in which a file that appears meanwhile would be truncated.
    bool created = true;
    TUniqueFd file(::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.IsValid() && errno == EEXIST) {
        created = false;
        file.Reset(::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    }
    if (!file.IsValid()) RaiseOpenError(FileName, std::strerror(errno));
    // Other writers are kept out, readers never are.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        RaiseOpenError(FileName, errno == EWOULDBLOCK ? "Another writer holds it." : std::strerror(errno));
    return {std::move(file), created};
}

TCacheFileStream::TCacheFileStream(const std::filesystem::path& AFileName, const TLogClock& Clock)
    : TCacheFileStream(AFileName, OpenFile(AFileName), Clock) {}

TCacheFileStream::TCacheFileStream(const std::filesystem::path& FileName, TOpenedFile File, const TLogClock& Clock)
    : FFileName(FileName),
      FFileStream(std::move(File.File)),
      FMarkInBlocks(File.Created),
      FClock(Clock),
      FFileTime(Clock.Now()) {
    // The mark reaches the file with the first flush, ahead of the first line.
    if (File.Created) AppendStr(kUtf8ByteOrderMark);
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
    // Appends go on into other blocks meanwhile. O_APPEND puts the write at
    // the end of the file.
    std::vector<iovec> parts;
    parts.reserve(FFlushing.size() + 1);
    // A file we made has its mark in the blocks until its first flush.
    if (ReopenIfGone() && !FMarkInBlocks)
        parts.push_back({const_cast<char*>(kUtf8ByteOrderMark.data()), kUtf8ByteOrderMark.size()});
    FMarkInBlocks = false;
    for (TBlock& block : FFlushing) parts.push_back({block.data(), block.size()});
    WriteAll(FFileStream.Get(), std::move(parts));
    ::fdatasync(FFileStream.Get());  // a failure here changes nothing we could do
    // The synced pages are not read again here; handing them back lets the
    // next flush reuse them instead of growing the page cache, which on a
    // busy log costs more than the copy itself.
    ::posix_fadvise(FFileStream.Get(), 0, 0, POSIX_FADV_DONTNEED);
    for (TBlock& block : FFlushing) block.clear();  // keeps its capacity
    std::scoped_lock lock(FLocker);
    std::move(FFlushing.begin(), FFlushing.end(), std::back_inserter(FFree));
    FFlushing.clear();
}

bool TCacheFileStream::ReopenIfGone() {
    // Once per flush, not per line: two status calls a second are nothing
    // beside the write and the sync.
    struct stat opened {}, atPath {};
    if (::fstat(FFileStream.Get(), &opened) != 0) return false;
    const bool there = opened.st_nlink > 0 && ::stat(FFileName.c_str(), &atPath) == 0 &&
                       atPath.st_dev == opened.st_dev && atPath.st_ino == opened.st_ino;
    if (there) return false;
    // Deleted (by a clean-up of the folder, or with it) or renamed away:
    // lines written on would be lost with the old file.
    std::error_code ignored;
    std::filesystem::create_directories(FFileName.parent_path(), ignored);  // a failure shows when the file opens
    try {
        TOpenedFile file = OpenFile(FFileName);
        FFileStream = std::move(file.File);
        return file.Created;
    } catch (const EFileStreamError&) {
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
