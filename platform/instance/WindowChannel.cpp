// Window message protocol, one exchange per connection over a UNIX stream
// socket named "quorvel-window-<handle in decimal>" in the runtime folder:
//
//   sender -> window   Msg, WParam, LParam, TokenLength: four 32-bit
//                      little-endian numbers, then TokenLength bytes of the
//                      sender's startup token (at most MaxTokenLength)
//   window -> sender   the handler's result, 32-bit little-endian, written
//                      after the handler has run
//
// Both ends check the peer's user with SO_PEERCRED on top of the folder's
// 0700 mode. The window serves its senders from its main loop without ever
// waiting on one: a slow or idle sender cannot hold the loop, only lose its
// own request. The sender waits for the answer with a time-out, so that a
// stopped or hung window cannot hold it for ever.

#include "platform/instance/WindowChannel.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/instance/LittleEndian.h"
#include "platform/process/LocalSocket.h"

namespace quorvel {
namespace {

using namespace std::chrono;

constexpr std::uint32_t MaxTokenLength = 4096;
constexpr std::size_t HeaderSize = 16;
// How often the window looks whether its socket file is still there.
constexpr milliseconds SocketCheckInterval{2000};

void PutNumber(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    WriteLittleEndian32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::uint32_t NumberAt(const std::string& in, std::size_t offset) {
    return ReadLittleEndian32(reinterpret_cast<const unsigned char*>(in.data()) + offset);
}

// Reads exactly size bytes unless the deadline passes first.
TSendOutcome ReceiveBefore(int socket, void* buffer, std::size_t size, steady_clock::time_point deadline) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return TSendOutcome::soNoAnswer;
        pollfd waiting{socket, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return TSendOutcome::soNoAnswer;
        ssize_t got = ready < 0 ? -1 : ::recv(socket, out, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return TSendOutcome::soNoWindow;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return TSendOutcome::soAnswered;
}

}  // namespace

std::string WindowSocketPath(const std::string& folder, TWindowHandle handle) {
    return folder + "/quorvel-window-" + std::to_string(handle);
}

std::string StartupTokenOfThisProcess() {
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* token = std::getenv(name);
        if (token && *token && std::strlen(token) <= MaxTokenLength) return token;
    }
    return {};
}

TSendOutcome SendWindowMessage(const std::string& folder, TWindowHandle handle, std::uint32_t msg,
                               std::uint32_t wParam, std::uint32_t lParam, int TimeoutMs) {
    if (handle == 0) return TSendOutcome::soNoWindow;
    auto deadline = steady_clock::now() + milliseconds(TimeoutMs);
    auto address = LocalSocketAddress(WindowSocketPath(folder, handle));
    TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!address || !socket.IsValid()) return TSendOutcome::soNoWindow;
    // Bounds the connect to a window whose queue is full, and the send.
    timeval limit{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return errno == EAGAIN ? TSendOutcome::soNoAnswer : TSendOutcome::soNoWindow;
    if (!PeerIsThisUser(socket.Get())) return TSendOutcome::soNoWindow;
    std::string token = StartupTokenOfThisProcess();
    std::string request;
    for (std::uint32_t number : {msg, wParam, lParam, static_cast<std::uint32_t>(token.size())})
        PutNumber(request, number);
    request += token;
    if (!SendAll(socket.Get(), request.data(), request.size()))
        return errno == EAGAIN ? TSendOutcome::soNoAnswer : TSendOutcome::soNoWindow;
    std::array<unsigned char, 4> reply{};
    return ReceiveBefore(socket.Get(), reply.data(), reply.size(), deadline);
}

TWindowChannel::TWindowChannel(std::string folder, TWindowHandle handle, int RequestTimeoutMs)
    : FPath(WindowSocketPath(folder, handle)),
      FRequestTimeout(RequestTimeoutMs),
      FPoller(::epoll_create1(EPOLL_CLOEXEC)),
      FTimer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!LocalSocketAddress(FPath)) throw std::system_error(ENAMETOOLONG, std::generic_category(), FPath);
    if (!FPoller.IsValid() || !FTimer.IsValid()) throw std::system_error(errno, std::generic_category(), FPath);
    Watch(FTimer.Get());
    Listen();
    FNextSocketCheck = TClock::now() + SocketCheckInterval;
    ArmTimer();
}

TWindowChannel::~TWindowChannel() { ::unlink(FPath.c_str()); }

void TWindowChannel::Listen() {
    auto address = LocalSocketAddress(FPath);
    TUniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A socket file left by a crashed process of the same handle.
    ::unlink(FPath.c_str());
    struct stat info {};
    if (!listener.IsValid() ||
        ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(listener.Get(), 16) != 0 || ::stat(FPath.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), FPath);
    FListener = std::move(listener);  // closing the old one takes it out of the poller
    FSocketFile = info.st_ino;
    Watch(FListener.Get());
}

void TWindowChannel::Watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(FPoller.Get(), EPOLL_CTL_ADD, fd, &event) != 0)
        throw std::system_error(errno, std::generic_category(), FPath);
}

void TWindowChannel::Serve(const THandler& handler) noexcept {
    std::array<epoll_event, MaxPendingSenders + 2> events{};
    int count = ::epoll_wait(FPoller.Get(), events.data(), static_cast<int>(events.size()), 0);
    for (int i = 0; i < count; ++i) {
        int fd = events[i].data.fd;
        try {
            if (fd == FListener.Get())
                AcceptSenders();
            else if (fd == FTimer.Get())
                OnTimer();
            else
                ReadSender(fd, handler);
        } catch (...) {
            // Out of memory or descriptors: this round's sender is lost, the
            // next round tries again.
        }
    }
    ArmTimer();
}

void TWindowChannel::AcceptSenders() {
    for (;;) {
        TUniqueFd socket(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.IsValid()) return;
        if (!PeerIsThisUser(socket.Get())) continue;
        if (FSenders.size() >= MaxPendingSenders) FSenders.erase(FSenders.begin());
        Watch(socket.Get());
        FSenders.push_back({std::move(socket), {}, TClock::now() + FRequestTimeout});
    }
}

void TWindowChannel::ReadSender(int fd, const THandler& handler) {
    auto sender = std::find_if(FSenders.begin(), FSenders.end(), [fd](const TSender& s) { return s.Socket.Get() == fd; });
    if (sender == FSenders.end()) return;
    std::array<char, 1024> bytes;
    ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
        FSenders.erase(sender);
        return;
    }
    sender->Request.append(bytes.data(), static_cast<std::size_t>(got));
    if (sender->Request.size() < HeaderSize) return;
    std::uint32_t tokenLength = NumberAt(sender->Request, 12);
    bool broken = tokenLength > MaxTokenLength || sender->Request.size() > HeaderSize + tokenLength;
    if (!broken && sender->Request.size() < HeaderSize + tokenLength) return;
    TSender done = std::move(*sender);
    FSenders.erase(sender);
    if (broken) return;
    TWindowMessage message{NumberAt(done.Request, 0), NumberAt(done.Request, 4), NumberAt(done.Request, 8),
                           done.Request.substr(HeaderSize)};
    std::string reply;
    PutNumber(reply, handler(message));
    // Four bytes always fit into a fresh connection's buffer.
    SendAll(done.Socket.Get(), reply.data(), reply.size());
}

void TWindowChannel::OnTimer() {
    std::uint64_t expirations = 0;
    if (::read(FTimer.Get(), &expirations, sizeof expirations) < 0) return;
    auto now = TClock::now();
    std::erase_if(FSenders, [now](const TSender& sender) { return sender.Deadline <= now; });
    if (now < FNextSocketCheck) return;
    FNextSocketCheck = now + SocketCheckInterval;
    // A clean-up job may have deleted or replaced the socket file.
    struct stat info {};
    if (::lstat(FPath.c_str(), &info) != 0 || info.st_ino != FSocketFile || !S_ISSOCK(info.st_mode)) Listen();
}

void TWindowChannel::ArmTimer() {
    auto next = FNextSocketCheck;
    for (const TSender& sender : FSenders) next = std::min(next, sender.Deadline);
    auto wait = std::max(duration_cast<nanoseconds>(next - TClock::now()), nanoseconds(1));
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(wait.count() % 1000000000);
    ::timerfd_settime(FTimer.Get(), 0, &when, nullptr);
}

}  // namespace quorvel
