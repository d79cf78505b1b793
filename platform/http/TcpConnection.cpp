/*
 * Opens the client's IPv4 TCP connection. It checks Host and Port, resolves them to IPv4
 * addresses, and tries each one in turn with a non-blocking connect. AwaitConnect bounds each try
 * by TimeOutMs and by the stop token. The first success keeps its socket and its "a.b.c.d:port"
 * text; every failure closes its socket, and the last errno goes into the thrown ESocketError.
 * Moves hand over the socket and leave -1 behind, so only one object ever closes it.
 */
#include "platform/http/TcpConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <memory>
#include <utility>

namespace quorvel {
namespace {

struct TAddressListDeleter {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

// Waits until a non-blocking connect has finished; returns its errno,
// ETIMEDOUT, or ECANCELED on a stop request (looked at every 50 ms).
int AwaitConnect(int handle, std::uint32_t timeOutMs, const std::stop_token& stop) {
    using Clock = std::chrono::steady_clock;
    // With a stop source, poll waits at most 50 ms at a time. For example, a 2000 ms time-out
    // becomes about forty short polls, each followed by a look at the token. Without a stop
    // source, one poll waits the full time.
    constexpr long long kStopCheckMs = 50;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeOutMs);
    pollfd entry{handle, POLLOUT, 0};
    for (;;) {
        if (stop.stop_requested()) return ECANCELED;
        long long left = std::max<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0);
        if (stop.stop_possible()) left = std::min(left, kStopCheckMs);
        int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) break;
        // A poll that ends empty before the deadline was only a 50 ms slice, so the loop goes
        // round again.
        if (ready == 0 && Clock::now() >= deadline) return ETIMEDOUT;
        // A signal interrupting poll just retries; any other poll failure is returned as is.
        if (ready < 0 && errno != EINTR) return errno;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Once the socket is writable, SO_ERROR holds the connect's own result, with 0 meaning
    // connected.
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace

TTcpConnection::TTcpConnection(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs,
                               std::stop_token Stop) {
    // Validation comes first, so no unchecked settings text reaches getaddrinfo.
    if (!IsServerHost(Host) || !IsServerPort(Port)) throw ESocketError("Invalid server address");
    const std::string target = Host + ":" + Port;
    addrinfo hints{};
    // AI_NUMERICSERV keeps the already-checked port numeric, and AF_INET matches the IPv4-only
    // sockets below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int status = getaddrinfo(Host.c_str(), Port.c_str(), &hints, &found); status != 0)
        throw ESocketError("Cannot resolve " + target + ": " + gai_strerror(status));
    // The address list is owned from here on, so it is freed on every return and every throw.
    std::unique_ptr<addrinfo, TAddressListDeleter> addresses(found);

    int error = 0;
    for (const addrinfo* entry = addresses.get(); entry; entry = entry->ai_next) {
        // Non-blocking, so connect returns at once and AwaitConnect can bound it. Each address
        // gets its own full TimeOutMs.
        int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (handle < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        // An immediate success leaves error at 0. EINPROGRESS is the usual result for a
        // non-blocking socket and sends the attempt to AwaitConnect.
        error = connect(handle, entry->ai_addr, entry->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) error = AwaitConnect(handle, TimeOutMs, Stop);
        if (error == 0) {
            FHandle = handle;
            const auto* peer = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &peer->sin_addr, text, sizeof text);
            FPeerAddress = std::string(text) + ":" + std::to_string(ntohs(peer->sin_port));
            return;
        }
        // The failed socket is closed before the next address is tried; error keeps its errno for
        // the message.
        close(handle);
    }
    throw ESocketError("Cannot connect to " + target + ": " + std::generic_category().message(error));
}

TTcpConnection::~TTcpConnection() {
    if (FHandle >= 0) close(FHandle);
}

// The source is left holding -1, so its destructor closes nothing.
TTcpConnection::TTcpConnection(TTcpConnection&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FPeerAddress(std::move(other.FPeerAddress)) {}

TTcpConnection& TTcpConnection::operator=(TTcpConnection&& other) noexcept {
    if (this != &other) {
        // This object's own socket is closed before it takes the other's, so no descriptor leaks.
        if (FHandle >= 0) close(FHandle);
        FHandle = std::exchange(other.FHandle, -1);
        FPeerAddress = std::move(other.FPeerAddress);
    }
    return *this;
}

}  // namespace quorvel
