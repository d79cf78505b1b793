/*
 * Closes Windows handles with CloseHandle and turns the thread's last error code into the system's
 * message text.
 */
#include <windows.h>

#include "platform/file/SystemError.h"
#include "platform/file/SystemHandle.h"

namespace quorvel {

void TSystemHandle::Reset(std::intptr_t Handle) noexcept {
    if (IsValid()) ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
    FHandle = Handle;
}

bool TSystemHandle::Close() noexcept { return ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(FHandle, kNone))); }

// In the ANSI code page, as every narrow text of the program on Windows.
std::string LastSystemErrorText() {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    // When the system has no message for the code, the number is given instead; for example, code
    // 87 gives "system error 87".
    if (length == 0) return "system error " + std::to_string(code);
    std::string message(text, length);
    ::LocalFree(text);
    // Trailing line breaks and a final period are stripped, so the text reads as one line after
    // "What: ".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace quorvel
