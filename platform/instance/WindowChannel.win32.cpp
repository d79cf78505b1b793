// Window messages across processes are the system's own on Windows: the
// folder of the POSIX channel plays no part, and no token is passed on.
#include "platform/instance/WindowChannel.h"

#include <windows.h>

namespace quorvel {

TSendOutcome SendWindowMessage(const std::string&, TWindowHandle handle, std::uint32_t msg, std::uint32_t wParam,
                               std::uint32_t lParam, int TimeoutMs) {
    // Handles are 32 bits wide on 64-bit Windows too and sign-extend.
    HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
    DWORD owner = 0;
    if (!window || !::GetWindowThreadProcessId(window, &owner)) return TSendOutcome::soNoWindow;
    // This start came from the user, so it may hand the foreground on: the
    // Windows form of passing the startup token.
    ::AllowSetForegroundWindow(owner);
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutW(window, msg, wParam, lParam, SMTO_NORMAL, static_cast<UINT>(TimeoutMs), &result))
        return TSendOutcome::soAnswered;
    return ::GetLastError() == ERROR_TIMEOUT ? TSendOutcome::soNoAnswer : TSendOutcome::soNoWindow;
}

std::string StartupTokenOfThisProcess() { return {}; }

}  // namespace quorvel
