/*
 * Creates, opens and maps the per-user instance block file. CreateInstanceBlock opens the path
 * through OpenRegularFile and then tries a non-blocking exclusive flock. The process that gets the
 * lock sizes the file and zeroes it. A process that finds the lock held gets the handle back with
 * AlreadyExists set. Readers open the file with OpenInstanceBlock, can check it with IsFileAt, and
 * map it with TBlockView to read or write the 32-bit handle at offset 0. When the file at the path
 * has been deleted or replaced, OpenLostBlockHeldElsewhere finds another process's write flock in
 * /proc/locks and reopens that process's deleted file through /proc/<pid>/fd.
 */
#include "platform/instance/InstanceBlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/instance/LittleEndian.h"

namespace quorvel {
namespace {

// Called only for files that are not regular; a type not listed falls through to the generic
// phrase.
const char* KindOfFile(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Never follows a link, and never waits on a FIFO: a special file put in the
// block's place is refused, not opened for good.
TUniqueFd OpenRegularFile(const std::string& path, int flags, std::string& problem) {
    const std::string name = "the instance block " + path;
    // O_NOFOLLOW makes open fail on a symbolic link at path, and O_NONBLOCK keeps open of a FIFO
    // from waiting for a writer; mode 0600 applies only when O_CREAT makes the file.
    TUniqueFd file(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    if (!file.IsValid()) {
        // errno is saved first because the lstat below may overwrite it.
        int error = errno;
        // lstat tells whether a special file is in the way, for example a link refused by
        // O_NOFOLLOW, so the message can name its kind.
        problem = ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                      ? name + " is " + KindOfFile(info.st_mode) + ", not a regular file"
                      : "cannot open " + name + ": " + std::strerror(error);
        return {};
    }
    // The descriptor is checked rather than the path, so the test applies to the file actually
    // opened, such as a folder opened read-only or a device.
    if (::fstat(file.Get(), &info) != 0) {
        problem = "cannot read " + name + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        problem = name + " is " + KindOfFile(info.st_mode) + ", not a regular file";
        return {};
    }
    return file;
}

// The open file of process holder that is the deleted block once at path
// and the locked file "MAJ:MIN:INODE" (as /proc/locks writes it).
TUniqueFd OpenHeldFile(pid_t holder, const std::string& lockedFile, const std::string& path) {
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // Major and minor are hex and the inode is decimal: "fd:01:1234" gives major 253, minor 1,
    // inode 1234. Any other shape yields an invalid descriptor.
    if (std::sscanf(lockedFile.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) return {};
    namespace fs = std::filesystem;
    const std::string deleted = path + " (deleted)";
    std::error_code error;
    // With the error_code overload, an unreadable or vanished fd folder ends the loop instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(holder) + "/fd", error)) {
        // The kernel appends " (deleted)" to the link of an unlinked open file, so only files once
        // named path that are now gone match.
        if (fs::read_symlink(entry.path(), error) != deleted) continue;
        // The entry is the kernel's link to the open file, so it is followed.
        TUniqueFd file(::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Device and inode must match the lock entry, so another deleted file with the same old
        // name is not taken.
        if (file.IsValid() && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_ino == inode &&
            ::major(info.st_dev) == major && ::minor(info.st_dev) == minor)
            return file;
    }
    return {};
}

}  // namespace

TBlockCreation CreateInstanceBlock(const std::string& path) {
    TBlockCreation result;
    // An existing file is not truncated here; its content is cleared further down, and only after
    // the lock is won.
    TUniqueFd block = OpenRegularFile(path, O_RDWR | O_CREAT, result.Problem);
    if (!block.IsValid()) return result;
    if (::flock(block.Get(), LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means a living holder; in that case the handle is kept so the caller
        // can map and read the holder's block.
        result.AlreadyExists = errno == EWOULDBLOCK;
        if (result.AlreadyExists)
            result.Handle = std::move(block);
        else
            result.Problem = "cannot lock the instance block " + path + ": " + std::strerror(errno);
        return result;
    }
    // The size is set before the content is cleared and never shrinks below
    // the block, so a reader's mapping of an older block stays valid.
    static constexpr std::array<char, InstanceBlockSize> Zeros{};
    if (::ftruncate(block.Get(), InstanceBlockSize) != 0 ||
        ::pwrite(block.Get(), Zeros.data(), Zeros.size(), 0) != static_cast<ssize_t>(Zeros.size())) {
        result.Problem = "cannot write the instance block " + path + ": " + std::strerror(errno);
        return result;
    }
    // The lock lasts as long as this descriptor's open file stays open.
    result.Handle = std::move(block);
    return result;
}

TUniqueFd OpenInstanceBlock(const std::string& path, bool writable) {
    std::string problem;
    // The problem text is dropped; callers only see an invalid descriptor.
    return OpenRegularFile(path, writable ? O_RDWR : O_RDONLY, problem);
}

bool IsFileAt(const TUniqueFd& block, const std::string& path) {
    struct stat held {}, atPath {};
    // lstat compares a link at path as the link itself. Both device and inode must match, because
    // inode numbers repeat across file systems.
    return ::fstat(block.Get(), &held) == 0 && ::lstat(path.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
           held.st_ino == atPath.st_ino;
}

TUniqueFd OpenLostBlockHeldElsewhere(const std::string& path) {
    // Each line: "1: FLOCK  ADVISORY  WRITE <pid> <MAJ:MIN:INODE> 0 EOF";
    // waiters have "->" in the second field.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, lockedFile;
        pid_t holder = 0;
        // Skips lines that do not parse, waiter lines (whose second field is "->"), POSIX locks,
        // read locks and this process's own locks.
        if (!(fields >> number >> kind >> advisory >> access >> holder >> lockedFile) || kind != "FLOCK" ||
            access != "WRITE" || holder == ::getpid())
            continue;
        if (TUniqueFd block = OpenHeldFile(holder, lockedFile, path); block.IsValid()) return block;
    }
    return {};
}

TBlockView::TBlockView(const TUniqueFd& block, bool writable) {
    struct stat info {};
    // A file shorter than the block is not mapped, because touching a mapped page past end of file
    // raises SIGBUS.
    if (!block.IsValid() || ::fstat(block.Get(), &info) != 0 || info.st_size < static_cast<off_t>(InstanceBlockSize))
        return;
    int protection = PROT_READ | (writable ? PROT_WRITE : 0);
    // MAP_SHARED makes writes reach the file and other processes' mappings; the mapping stays
    // valid after the descriptor is closed.
    void* data = ::mmap(nullptr, InstanceBlockSize, protection, MAP_SHARED, block.Get(), 0);
    if (data != MAP_FAILED) FData = static_cast<unsigned char*>(data);
}

// The source is left null so that its destructor unmaps nothing.
TBlockView::TBlockView(TBlockView&& other) noexcept : FData(std::exchange(other.FData, nullptr)) {}

TBlockView& TBlockView::operator=(TBlockView&& other) noexcept {
    if (this != &other) {
        // This view's own mapping is released before the other's is taken over.
        Unmap();
        FData = std::exchange(other.FData, nullptr);
    }
    return *this;
}

TBlockView::~TBlockView() { Unmap(); }

void TBlockView::Unmap() noexcept {
    if (FData) ::munmap(FData, InstanceBlockSize);
    FData = nullptr;
}

// FData is not checked, so the view must be valid.
std::uint32_t TBlockView::ReadHandle() const { return ReadLittleEndian32(FData); }

void TBlockView::WriteHandle(std::uint32_t handle) { WriteLittleEndian32(FData, handle); }

}  // namespace quorvel
