#pragma once
// Synchronous messages to a window of another process of the same user,
// addressed by the window's 32-bit handle.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

enum class TSendOutcome {
    soAnswered,  // the window's handler ran and answered
    soNoWindow,  // zero or stale handle, refused connection, another user's socket, broken reply
    soNoAnswer,  // a window took the message (or its queue is full) and gave no answer in time
};

// Sends message to the window with the sender's startup token attached and
// waits, at most TimeoutMs in all, until its handler has run.
TSendOutcome SendWindowMessage(const std::string& folder, TWindowHandle handle, std::uint32_t msg,
                               std::uint32_t wParam, std::uint32_t lParam, int TimeoutMs);

// The token this process was started with: DESKTOP_STARTUP_ID, else
// XDG_ACTIVATION_TOKEN; empty without one.
std::string StartupTokenOfThisProcess();

// The receiving end, owned by the window: a listening socket that only
// processes of the same user may use. Nothing here ever blocks: requests
// are read as their bytes come, each must be complete within
// RequestTimeoutMs of its connection being taken, and at most
// MaxPendingSenders wait at once (a new one pushes out the oldest). A
// socket file that has gone or been replaced is made again.
class TWindowChannel {
public:
    using THandler = std::function<std::uint32_t(const TWindowMessage&)>;
    static constexpr int DefaultRequestTimeoutMs = 2000;
    static constexpr std::size_t MaxPendingSenders = 8;

    // Listens on the handle's socket; throws std::system_error when it cannot.
    TWindowChannel(std::string folder, TWindowHandle handle, int RequestTimeoutMs = DefaultRequestTimeoutMs);
    ~TWindowChannel();
    TWindowChannel(const TWindowChannel&) = delete;
    TWindowChannel& operator=(const TWindowChannel&) = delete;

    // Readable when there is work for Serve.
    int Fd() const noexcept { return FPoller.Get(); }
    // Does the work at hand without waiting: takes new senders, reads what
    // they have sent, runs handler on each complete message and answers with
    // its result, and drops senders past their time. Senders of another
    // user, and broken requests, are dropped unanswered. Never throws; a
    // handler that throws drops its sender.
    void Serve(const THandler& handler) noexcept;

private:
    using TClock = std::chrono::steady_clock;
    struct TSender {
        TUniqueFd Socket;
        std::string Request;
        TClock::time_point Deadline;
    };

    void Listen();
    void Watch(int fd);
    void AcceptSenders();
    void ReadSender(int fd, const THandler& handler);
    void OnTimer();
    void ArmTimer();

    std::string FPath;
    std::chrono::milliseconds FRequestTimeout;
    TUniqueFd FPoller;
    TUniqueFd FTimer;
    TUniqueFd FListener;
    ino_t FSocketFile = 0;
    TClock::time_point FNextSocketCheck;
    std::vector<TSender> FSenders;  // oldest first
};

}  // namespace quorvel
