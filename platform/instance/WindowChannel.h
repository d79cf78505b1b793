#pragma once
// Synchronous messages to a window of another process of the same user,
// addressed by the window's 32-bit handle.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/process/UniqueFd.h"

namespace quorvel {

using TWindowHandle = std::uint32_t;

struct TWindowMessage {
    std::uint32_t Msg = 0;
    std::uint32_t WParam = 0;
    std::uint32_t LParam = 0;
    // The sender's startup-notification or activation token, so that the
    // window manager lets the receiving window come to the front.
    std::string StartupToken;
};

// The message socket of the window with this handle.
std::string WindowSocketPath(const std::string& folder, TWindowHandle handle);

// Sends message to the window and returns once its handler has run, with the
// sender's startup token attached. False when no window of this user answers
// (zero or stale handle, refused connection, broken reply).
bool SendWindowMessage(const std::string& folder, TWindowHandle handle, std::uint32_t msg, std::uint32_t wParam,
                       std::uint32_t lParam);

// The token this process was started with: DESKTOP_STARTUP_ID, else
// XDG_ACTIVATION_TOKEN; empty without one.
std::string StartupTokenOfThisProcess();

// The receiving end, owned by the window: a listening socket that only
// processes of the same user may use.
class TWindowChannel {
public:
    using THandler = std::function<std::uint32_t(const TWindowMessage&)>;

    // Listens on the handle's socket; throws std::system_error when it cannot.
    TWindowChannel(std::string folder, TWindowHandle handle);
    ~TWindowChannel();
    TWindowChannel(const TWindowChannel&) = delete;
    TWindowChannel& operator=(const TWindowChannel&) = delete;

    // Readable when a sender waits.
    int Fd() const noexcept { return FListener.Get(); }
    // Takes one waiting sender, runs handler on its message and answers with
    // the result. Senders of another user, and broken requests, are dropped
    // unanswered. Never throws; a handler that throws drops the sender.
    void ServeOne(const THandler& handler) noexcept;

private:
    std::string FPath;
    TUniqueFd FListener;
};

}  // namespace quorvel
