#include <windows.h>

#include <cwchar>

#include "platform/profile/AtomicFile.h"
#include "platform/profile/AtomicFileSystem.h"

namespace quorvel {
namespace {

HANDLE Native(const TSystemHandle& Handle) { return reinterpret_cast<HANDLE>(Handle.Get()); }

// A folder is known by its volume and file index, however its path is
// spelled (case, short names, links).
std::wstring FolderLockName(const std::filesystem::path& Folder) {
    const TSystemHandle folder(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(Folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    if (!folder.IsValid()) RaiseFileError("cannot open the folder");
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(Native(folder), &information)) RaiseFileError("cannot inspect the folder");
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\QuorvelFolder.%08lX.%08lX%08lX", information.dwVolumeSerialNumber,
                  information.nFileIndexHigh, information.nFileIndexLow);
    return name;
}

}  // namespace

// A named mutex, where POSIX locks the folder itself: Windows locks no
// folder. A writer that dies abandons the mutex and the next one gets it.
// Windows has no read-only folders: its read-only attribute on a folder
// means something else, so nothing is refused here.
TFolderLock::TFolderLock(const std::filesystem::path& Folder) {
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, FolderLockName(Folder).c_str());
    if (mutex == nullptr) RaiseFileError("cannot lock the folder");
    FLock.Reset(reinterpret_cast<std::intptr_t>(mutex));
    const DWORD waited = ::WaitForSingleObject(Native(FLock), INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) RaiseFileError("cannot lock the folder");
}

TFolderLock::~TFolderLock() { ::ReleaseMutex(Native(FLock)); }

// MOVEFILE_WRITE_THROUGH has flushed the folder's entry already.
void TFolderLock::Flush() {}

void CheckWritable(const std::filesystem::path&, const TRegularFile& File) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(Native(File.Handle()), &information)) RaiseFileError("cannot inspect the file");
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) throw EFileReplaceError("the file is read-only");
}

// Windows gives a new file the folder's inherited permissions; there are
// no mode bits to narrow.
TSystemHandle CreateNewFile(const std::filesystem::path& Path, bool) {
    TSystemHandle file(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.IsValid() && ::GetLastError() != ERROR_FILE_EXISTS) RaiseFileError("cannot create a temporary file");
    return file;
}

void WriteAll(const TSystemHandle& File, std::string_view Bytes) {
    while (!Bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(Native(File), Bytes.data(), static_cast<DWORD>(Bytes.size()), &written, nullptr))
            RaiseFileError("cannot write");
        Bytes.remove_prefix(written);
    }
}

// The replaced file's permissions go with it: MoveFileExW keeps those of
// the new file, which it inherited from the folder.
void KeepIdentity(const TSystemHandle&, const TRegularFile&) {}

void FlushAndMove(TSystemHandle File, const std::filesystem::path& From, const std::filesystem::path& Target) {
    if (!::FlushFileBuffers(Native(File)) || !File.Close()) RaiseFileError("cannot flush");
    if (!::MoveFileExW(From.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseFileError("cannot replace the file");
}

}  // namespace quorvel
