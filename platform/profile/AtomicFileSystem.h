#pragma once
// The system's side of a replacement (AtomicFile.cpp), one back end each:
// AtomicFile.posix.cpp, AtomicFile.win32.cpp. Failures raise EFileError.

#include <filesystem>
#include <string_view>

#include "platform/file/RegularFile.h"
#include "platform/file/SystemHandle.h"

namespace quorvel {

// Writers in one folder take turns while they hold this: the file itself is
// replaced, so a lock on it would not outlive the replacement. A writer
// that dies lets the next one in. Refuses a read-only folder.
class TFolderLock {
public:
    explicit TFolderLock(const std::filesystem::path& Folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Makes the folder's new entry last a power loss.
    void Flush();

private:
    TSystemHandle FLock;
};

// Refuses a file that this process may not replace.
void CheckWritable(const std::filesystem::path& Path, const TRegularFile& File);

// Makes Path for writing; no handle when something has that name already.
// A Private file is the owner's alone until it gets the permissions of the
// file it replaces.
TSystemHandle CreateNewFile(const std::filesystem::path& Path, bool Private);

void WriteAll(const TSystemHandle& File, std::string_view Bytes);

// Gives File the owner and permissions of Original, where the process may.
void KeepIdentity(const TSystemHandle& File, const TRegularFile& Original);

// Flushes File through to the disk, closes it and puts it at Target in
// place of whatever is there, in one step.
void FlushAndMove(TSystemHandle File, const std::filesystem::path& From, const std::filesystem::path& Target);

}  // namespace quorvel
