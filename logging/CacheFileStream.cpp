#include "logging/CacheFileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/NarrowText.h"

namespace quorvel {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint32_t kSleepSlice = 100;

[[noreturn]] void RaiseOpenError(const std::filesystem::path& FileName, const char* Reason) {
    throw EFileStreamError("Cannot open file \"" + FileName.string() + "\". " + Reason);
}

// Writes the whole block unless the disk refuses; what it refuses is lost,
// and the next flush goes on.
void WriteAll(int Descriptor, const char* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t written = ::write(Descriptor, Data, Size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        Data += written;
        Size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

std::uint32_t TicksBetween(std::uint32_t Start, std::uint32_t Now) {
    return Now >= Start ? Now - Start : Now + (0xFFFFFFFFu - Start);
}

TCacheFileStream::TFileHandle::~TFileHandle() { ::close(FDescriptor); }

TCacheFileStream::TOpenedFile TCacheFileStream::OpenFile(const std::filesystem::path& FileName) {
    // O_EXCL tells a file of our own making from one that was there, without
    // a window in which a file that appears meanwhile would be truncated.
    bool created = true;
    int descriptor = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (descriptor < 0) RaiseOpenError(FileName, std::strerror(errno));
    // Other writers are kept out, readers never are.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        RaiseOpenError(FileName, error == EWOULDBLOCK ? "Another writer holds it." : std::strerror(error));
    }
    return {descriptor, created};
}

TCacheFileStream::TCacheFileStream(const std::filesystem::path& AFileName, const TLogClock& Clock)
    : TCacheFileStream(OpenFile(AFileName), Clock) {}

TCacheFileStream::TCacheFileStream(TOpenedFile File, const TLogClock& Clock)
    : FFileStream(File.Descriptor), FClock(Clock), FFileTime(Clock.Now()) {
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
    std::scoped_lock lock(FLocker);
    FCacheBuffer->insert(FCacheBuffer->end(), bytes, bytes + Count);
    return Count;
}

void TCacheFileStream::AppendStr(std::string_view S) { Write(S.data(), static_cast<std::int32_t>(S.size())); }

void TCacheFileStream::AppendStr(std::u16string_view S) { AppendStr(Utf16ToUtf8(S)); }

void TCacheFileStream::Flush() {
    std::scoped_lock flushing(FFlushLocker);
    TBuffer* old;
    {
        std::scoped_lock lock(FLocker);
        if (FCacheBuffer->empty()) return;
        old = FCacheBuffer;
        FCacheBuffer = old == &FCacheBufferA ? &FCacheBufferB : &FCacheBufferA;
    }
    // Appends go on into the other buffer meanwhile. O_APPEND puts the write
    // at the end of the file.
    WriteAll(FFileStream.Descriptor(), old->data(), old->size());
    ::fdatasync(FFileStream.Descriptor());  // a failure here changes nothing we could do
    old->clear();  // keeps its capacity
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
