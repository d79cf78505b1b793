#include "platform/profile/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "platform/process/UniqueFd.h"

namespace quorvel {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw EFileReplaceError(what + ": " + std::strerror(errno)); }

// A temporary file beside the target; removed unless it was renamed.
class TTemporaryFile {
public:
    TTemporaryFile(const std::filesystem::path& target, mode_t mode) {
        std::random_device random;
        for (int attempt = 0; !FFile.IsValid(); ++attempt) {
            FPath = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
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

std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error) return target;
    }
    return path;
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
    TUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid()) return std::nullopt;
    try {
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
    TUniqueFd file(open(target.c_str(), O_RDONLY | O_CLOEXEC));
    bool exists = file.IsValid();
    if (!exists && errno != ENOENT) Fail("cannot open the file");
    if (exists) {
        if (fstat(file.Get(), &fileStatus) != 0) Fail("cannot inspect the file");
        CheckWritable(target, fileStatus, "the file");
        current = ReadAll(file.Get());
    }

    std::string edited = edit(current);
    if (exists && edited == current) return;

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
