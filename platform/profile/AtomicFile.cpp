#include "platform/profile/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/process/UniqueFd.h"

namespace quorvel {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw EFileReplaceError(what + ": " + std::strerror(errno)); }

// Temporary files of a target are named ".<name>.<number>.tmp" beside it.
std::string TemporaryPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }
constexpr std::string_view kTemporarySuffix = ".tmp";

bool IsTemporaryOf(const std::string& prefix, std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return false;
    name = name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A writer makes and removes (or renames) its temporary file while it holds
// the folder's lock, so under that lock every temporary of the target is
// one whose writer was killed. Removing them is best effort.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (IsTemporaryOf(prefix, it->path().filename().native())) unlink(it->path().c_str());
}

// A temporary file beside the target; removed unless it was renamed.
class TTemporaryFile {
public:
    TTemporaryFile(const std::filesystem::path& target, mode_t mode) {
        std::random_device random;
        for (int attempt = 0; !FFile.IsValid(); ++attempt) {
            const std::string name = TemporaryPrefix(target) + std::to_string(random()) + std::string(kTemporarySuffix);
            FPath = target.parent_path() / name;
            FFile.Reset(open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (!FFile.IsValid() && (errno != EEXIST || attempt == 100)) Fail("cannot create a temporary file");
        }
    }
    ~TTemporaryFile() {
        if (!FRenamed) unlink(FPath.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    void Write(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t written = write(FFile.Get(), bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) Fail("cannot write");
            done += static_cast<std::size_t>(written);
        }
    }
    int Descriptor() const noexcept { return FFile.Get(); }
    void Commit(const std::filesystem::path& target) {
        if (fsync(FFile.Get()) != 0 || !FFile.Close()) Fail("cannot flush");
        if (rename(FPath.c_str(), target.c_str()) != 0) Fail("cannot replace the file");
        FRenamed = true;
    }

private:
    std::filesystem::path FPath;
    TUniqueFd FFile;
    bool FRenamed = false;
};

// Read-only by the permission bits, for root as well; otherwise as the
// kernel decides for this process (immutable files, read-only mounts).
void CheckWritable(const std::filesystem::path& path, const struct stat& status, const char* what) {
    if ((status.st_mode & 0222) == 0) throw EFileReplaceError(std::string(what) + " is read-only");
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) Fail(std::string(what) + " is not writable");
}

// The file that a chain of symbolic links ends at, whether it exists or not:
// a link made before its target (as a deployment makes them) gets the target
// on the first write instead of being replaced by a file of its own.
std::filesystem::path ResolveTarget(std::filesystem::path path) {
    constexpr int kMaxLinks = 40;  // as the kernel's own limit
    std::error_code error;
    for (int links = 0; std::filesystem::is_symlink(path, error); ++links) {
        if (links == kMaxLinks) {
            errno = ELOOP;
            Fail("cannot follow the symbolic link");
        }
        std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            errno = error.value();
            Fail("cannot follow the symbolic link");
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

const char* FileKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    return "no regular file";
}

// Opens an existing file for reading without waiting for a FIFO's writer or
// a device, and refuses any but a regular file. Invalid, with errno set,
// when the file cannot be opened.
TUniqueFd OpenRegularFile(const std::filesystem::path& path, struct stat& status) {
    TUniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsValid()) return file;
    if (fstat(file.Get(), &status) != 0) Fail("cannot inspect the file");
    if (!S_ISREG(status.st_mode))
        throw ENotRegularFile(std::string("the path names ") + FileKind(status.st_mode) + ", not a regular file");
    return file;
}

std::string ReadAll(int descriptor) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("cannot read the file");
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
    try {
        struct stat status;
        TUniqueFd file(OpenRegularFile(path, status));
        if (!file.IsValid()) return std::nullopt;
        return ReadAll(file.Get());
    } catch (const EFileReplaceError&) {
        return std::nullopt;
    }
}

void ReplaceFile(const std::string& path, const std::function<std::string(const std::string&)>& edit) {
    std::filesystem::path target = ResolveTarget(path);
    std::filesystem::path folderPath = target.has_parent_path() ? target.parent_path() : ".";
    TUniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsValid()) Fail("cannot open the folder");
    // Writers take turns on the folder: the file itself is replaced, so a
    // lock on it would not outlive the rename.
    while (flock(folder.Get(), LOCK_EX) != 0)
        if (errno != EINTR) Fail("cannot lock the folder");
    struct stat folderStatus;
    if (fstat(folder.Get(), &folderStatus) != 0) Fail("cannot inspect the folder");
    CheckWritable(folderPath, folderStatus, "the folder");

    std::string current;
    struct stat fileStatus;
    TUniqueFd file(OpenRegularFile(target, fileStatus));
    bool exists = file.IsValid();
    if (!exists && errno != ENOENT) Fail("cannot open the file");
    if (exists) {
        CheckWritable(target, fileStatus, "the file");
        current = ReadAll(file.Get());
    }

    std::string edited = edit(current);
    if (exists && edited == current) return;

    RemoveStaleTemporaries(folderPath, target);
    TTemporaryFile temporary(target, exists ? 0600 : 0666);
    temporary.Write(edited);
    if (exists) {
        // Owner first: a change of owner clears the set-id bits.
        if (fchown(temporary.Descriptor(), fileStatus.st_uid, fileStatus.st_gid) != 0 && errno != EPERM)
            Fail("cannot keep the owner");
        if (fchmod(temporary.Descriptor(), fileStatus.st_mode & 07777) != 0) Fail("cannot keep the permissions");
    }
    temporary.Commit(target);
    if (fsync(folder.Get()) != 0) Fail("cannot flush the folder");
}

}  // namespace quorvel
