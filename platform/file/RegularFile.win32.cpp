/*
 * Opens an existing path for reading and keeps the handle only when Windows reports a disk file.
 * Folders, pipes and character devices raise ENotRegularFile, which names the kind.
 */
#include <windows.h>

#include "platform/file/RegularFile.h"

namespace quorvel {
namespace {

[[noreturn]] void RaiseNotRegular(const char* Kind) {
    throw ENotRegularFile(std::string("the path names ") + Kind + ", not a regular file");
}

}  // namespace

std::optional<TRegularFile> TRegularFile::Open(const std::filesystem::path& Path) {
    // Shared every way, so that a writer may replace the file meanwhile.
    TSystemHandle file(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.IsValid()) {
        const DWORD error = ::GetLastError();
        // A missing file or a missing folder on the way both mean there is nothing to open.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        // A folder does not open as a file at all.
        const DWORD attributes = ::GetFileAttributesW(Path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) RaiseNotRegular("a folder");
        ::SetLastError(error);
        // The attribute lookup may overwrite the last error, so the open's error is restored
        // before it becomes the message.
        RaiseFileError("cannot open the file");
    }
    // Any type other than a disk file, unknown ones included, is refused; every other case raises.
    switch (::GetFileType(reinterpret_cast<HANDLE>(file.Get()))) {
        case FILE_TYPE_DISK: return TRegularFile(std::move(file));
        case FILE_TYPE_PIPE: RaiseNotRegular("a pipe");
        case FILE_TYPE_CHAR: RaiseNotRegular("a device");
        default: RaiseNotRegular("no regular file");
    }
}

std::string TRegularFile::ReadAll() {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(reinterpret_cast<HANDLE>(FFile.Get()), buffer, sizeof buffer, &got, nullptr))
            RaiseFileError("cannot read the file");
        // ReadFile succeeding with zero bytes marks the end of the file.
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
}

}  // namespace quorvel
