#include <windows.h>

#include "platform/file/AppendFile.h"

namespace quorvel {
namespace {

HANDLE Native(const TSystemHandle& File) { return reinterpret_cast<HANDLE>(File.Get()); }

bool Identify(HANDLE File, BY_HANDLE_FILE_INFORMATION& Information) {
    return ::GetFileInformationByHandle(File, &Information) != 0;
}

}  // namespace

TAppendFile::TAppendFile(const std::filesystem::path& Path) {
    // Sharing read alone keeps every other writer out, and, without
    // FILE_SHARE_DELETE, deleting or renaming the file fails while it is
    // open. OPEN_ALWAYS tells a file of our own making in the same call.
    FFile.Reset(reinterpret_cast<std::intptr_t>(::CreateFileW(
        Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!FFile.IsValid()) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) throw EFileHeldError();
        throw EFileError(LastSystemErrorText());
    }
    FCreated = ::GetLastError() != ERROR_ALREADY_EXISTS;
    // No other writer can move the end while the file is open, so writes
    // from here on append.
    if (!::SetFilePointerEx(Native(FFile), LARGE_INTEGER{}, nullptr, FILE_END)) throw EFileError(LastSystemErrorText());
}

void TAppendFile::Append(std::span<const std::string_view> Parts) {
    for (std::string_view part : Parts) {
        while (!part.empty()) {
            DWORD written = 0;
            if (!::WriteFile(Native(FFile), part.data(), static_cast<DWORD>(part.size()), &written, nullptr) ||
                written == 0)
                return;
            part.remove_prefix(written);
        }
    }
}

void TAppendFile::Sync() { ::FlushFileBuffers(Native(FFile)); }

bool TAppendFile::IsAt(const std::filesystem::path& Path) const {
    BY_HANDLE_FILE_INFORMATION opened{}, atPath{};
    if (!Identify(Native(FFile), opened)) return true;  // nothing better to go on
    // No access asked for: that conflicts with no one's sharing, ours included.
    const TSystemHandle other(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    return opened.nNumberOfLinks > 0 && other.IsValid() && Identify(Native(other), atPath) &&
           atPath.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
           atPath.nFileIndexHigh == opened.nFileIndexHigh && atPath.nFileIndexLow == opened.nFileIndexLow;
}

}  // namespace quorvel
