/*
 * Opens a path read-only and accepts it only if fstat on the open descriptor reports a regular
 * file, so the check and the later read concern the same file. ReadAll then drains it in fixed
 * chunks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/RegularFile.h"

namespace quorvel {
namespace {

const char* FileKind(mode_t Mode) {
    if (S_ISFIFO(Mode)) return "a FIFO";
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
    if (S_ISDIR(Mode)) return "a folder";
    return "no regular file";
}

}  // namespace

std::optional<TRegularFile> TRegularFile::Open(const std::filesystem::path& Path) {
    // O_NONBLOCK keeps open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    TSystemHandle file(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsValid()) {
        if (errno == ENOENT) return std::nullopt;
        RaiseFileError("cannot open the file");
    }
    struct stat status {};
    if (::fstat(static_cast<int>(file.Get()), &status) != 0) RaiseFileError("cannot inspect the file");
    if (!S_ISREG(status.st_mode))
        throw ENotRegularFile(std::string("the path names ") + FileKind(status.st_mode) + ", not a regular file");
    return TRegularFile(std::move(file));
}

std::string TRegularFile::ReadAll() {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(FFile.Get()), buffer, sizeof buffer);
        // An interrupted read is retried, and a zero-byte read marks the end.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) RaiseFileError("cannot read the file");
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace quorvel
