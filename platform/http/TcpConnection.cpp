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

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLabel(const std::string& label) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    };
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), allowed);
}

struct TAddressListDeleter {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

// Waits until a non-blocking connect has finished; returns its errno,
// ETIMEDOUT, or ECANCELED on a stop request (looked at every 50 ms).
int AwaitConnect(int handle, std::uint32_t timeOutMs, const std::stop_token& stop) {
    using Clock = std::chrono::steady_clock;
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
        if (ready == 0 && Clock::now() >= deadline) return ETIMEDOUT;
        if (ready < 0 && errno != EINTR) return errno;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace

bool IsServerHost(const std::string& Host) {
    if (Host.empty() || Host.size() > 253) return false;
    std::string::size_type start = 0;
    std::string label;
    for (;;) {
        auto dot = Host.find('.', start);
        label = Host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsLabel(label)) return false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A numeric last label makes the whole a dotted IPv4 address: accept it
    // only in its plain four-part form, not the resolver's shorthands.
    in_addr address{};
    return !IsDigits(label) || inet_pton(AF_INET, Host.c_str(), &address) == 1;
}

bool IsServerPort(const std::string& Port) {
    if (!IsDigits(Port) || Port.size() > 5) return false;
    int number = std::stoi(Port);
    return number >= 1 && number <= 65535;
}

TTcpConnection::TTcpConnection(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs,
                               std::stop_token Stop) {
    if (!IsServerHost(Host) || !IsServerPort(Port)) throw ESocketError("Invalid server address");
    const std::string target = Host + ":" + Port;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int status = getaddrinfo(Host.c_str(), Port.c_str(), &hints, &found); status != 0)
        throw ESocketError("Cannot resolve " + target + ": " + gai_strerror(status));
    std::unique_ptr<addrinfo, TAddressListDeleter> addresses(found);

    int error = 0;
    for (const addrinfo* entry = addresses.get(); entry; entry = entry->ai_next) {
        int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (handle < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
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
        close(handle);
    }
    throw ESocketError("Cannot connect to " + target + ": " + std::generic_category().message(error));
}

TTcpConnection::~TTcpConnection() {
    if (FHandle >= 0) close(FHandle);
}

TTcpConnection::TTcpConnection(TTcpConnection&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FPeerAddress(std::move(other.FPeerAddress)) {}

TTcpConnection& TTcpConnection::operator=(TTcpConnection&& other) noexcept {
    if (this != &other) {
        if (FHandle >= 0) close(FHandle);
        FHandle = std::exchange(other.FHandle, -1);
        FPeerAddress = std::move(other.FPeerAddress);
    }
    return *this;
}

}  // namespace quorvel
