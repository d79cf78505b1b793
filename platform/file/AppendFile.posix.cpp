#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/file/AppendFile.h"

namespace quorvel {

TAppendFile::TAppendFile(const std::filesystem::path& Path) {
    // O_EXCL tells a file of our own making from one that was there, without
    // a window in which a file that appears meanwhile would be truncated.
    FFile.Reset(::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!FFile.IsValid() && errno == EEXIST) {
        FCreated = false;
        FFile.Reset(::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    }
    if (!FFile.IsValid()) throw EFileError(LastSystemErrorText());
    // Other writers are kept out, readers never are.
    if (::flock(FFile.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) throw EFileHeldError();
        throw EFileError(LastSystemErrorText());
    }
}

void TAppendFile::Append(std::span<const std::string_view> Parts) {
    std::vector<iovec> parts;
    parts.reserve(Parts.size());
    for (std::string_view part : Parts) parts.push_back({const_cast<char*>(part.data()), part.size()});
    std::span<iovec> rest(parts);
    while (!rest.empty()) {
        const int count = static_cast<int>(std::min<std::size_t>(rest.size(), IOV_MAX));
        const ssize_t written = ::writev(static_cast<int>(FFile.Get()), rest.data(), count);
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

void TAppendFile::Sync() {
    const int file = static_cast<int>(FFile.Get());
    ::fdatasync(file);
    // The synced pages are not read again here; handing them back lets the
    // next write reuse them instead of growing the page cache, which on a
    // busy log costs more than the copy itself.
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
}

bool TAppendFile::IsAt(const std::filesystem::path& Path) const {
    struct stat opened {}, atPath {};
    if (::fstat(static_cast<int>(FFile.Get()), &opened) != 0) return true;  // nothing better to go on
    return opened.st_nlink > 0 && ::stat(Path.c_str(), &atPath) == 0 && atPath.st_dev == opened.st_dev &&
           atPath.st_ino == opened.st_ino;
}

}  // namespace quorvel
