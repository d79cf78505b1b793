/*
 * The POSIX side of a replacement: TFolderLock holds an flock on the open folder for the whole
 * edit, CreateNewFile makes the temporary with O_EXCL, WriteAll fills it, KeepIdentity copies the
 * old file's owner and mode, FlushAndMove syncs it and renames it over the target, and
 * TFolderLock::Flush syncs the folder so the new entry lasts.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/profile/AtomicFile.h"
#include "platform/profile/AtomicFileSystem.h"

namespace quorvel {
namespace {

int Descriptor(const TSystemHandle& Handle) { return static_cast<int>(Handle.Get()); }

// Read-only by the permission bits, for root as well; otherwise as the
// kernel decides for this process (immutable files, read-only mounts).
void CheckHandleWritable(const std::filesystem::path& Path, const TSystemHandle& Handle, const char* What) {
    struct stat status {};
    if (::fstat(Descriptor(Handle), &status) != 0) RaiseFileError(std::string("cannot inspect ") + What);
    // 0222 masks the three write bits; root passes faccessat whatever they say, so only this test
    // refuses root.
    if ((status.st_mode & 0222) == 0) throw EFileReplaceError(std::string(What) + " is read-only");
    // AT_EACCESS checks with the effective ids and catches what the bits hide, such as a read-only
    // mount.
    if (::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0) RaiseFileError(std::string(What) + " is not writable");
}

}  // namespace

TFolderLock::TFolderLock(const std::filesystem::path& Folder)
    : FLock(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!FLock.IsValid()) RaiseFileError("cannot open the folder");
    // Waits as long as another writer holds the lock; EINTR retries.
    while (::flock(Descriptor(FLock), LOCK_EX) != 0)
        if (errno != EINTR) RaiseFileError("cannot lock the folder");
    CheckHandleWritable(Folder, FLock, "the folder");
}

TFolderLock::~TFolderLock() = default;  // closing drops the lock

void TFolderLock::Flush() {
    if (::fsync(Descriptor(FLock)) != 0) RaiseFileError("cannot flush the folder");
}

void CheckWritable(const std::filesystem::path& Path, const TRegularFile& File) {
    CheckHandleWritable(Path, File.Handle(), "the file");
}

TSystemHandle CreateNewFile(const std::filesystem::path& Path, bool Private) {
    TSystemHandle file(::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Private ? 0600 : 0666));
    // EEXIST gives an invalid handle, not an error, so the caller tries another name.
    if (!file.IsValid() && errno != EEXIST) RaiseFileError("cannot create a temporary file");
    return file;
}

void WriteAll(const TSystemHandle& File, std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t written = ::write(Descriptor(File), Bytes.data(), Bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) RaiseFileError("cannot write");
        Bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// An EPERM from fchown is let pass: without the right to change owners the new file stays the
// writer's, but its mode is still copied.
void KeepIdentity(const TSystemHandle& File, const TRegularFile& Original) {
    struct stat status {};
    if (::fstat(Descriptor(Original.Handle()), &status) != 0) RaiseFileError("cannot inspect the file");
    // Owner first: a change of owner clears the set-id bits.
    if (::fchown(Descriptor(File), status.st_uid, status.st_gid) != 0 && errno != EPERM)
        RaiseFileError("cannot keep the owner");
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits of st_mode.
    if (::fchmod(Descriptor(File), status.st_mode & 07777) != 0) RaiseFileError("cannot keep the permissions");
}

void FlushAndMove(TSystemHandle File, const std::filesystem::path& From, const std::filesystem::path& Target) {
    // A failed close counts as a failed flush, and the rename waits for both, so the target never
    // names unsynced data.
    if (::fsync(Descriptor(File)) != 0 || !File.Close()) RaiseFileError("cannot flush");
    if (::rename(From.c_str(), Target.c_str()) != 0) RaiseFileError("cannot replace the file");
}

}  // namespace quorvel
