/*
 * Helpers for stream sockets between processes of this user: building an address, checking the
 * peer's identity, and send and receive loops that retry interrupted calls until every byte has
 * gone.
 */
#include "platform/process/LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

std::optional<sockaddr_un> LocalSocketAddress(const std::string& Path) {
    sockaddr_un address{};
    // A path of sizeof(sun_path) bytes or more would leave no room for the NUL that memcpy copies
    // below.
    if (Path.size() >= sizeof(address.sun_path)) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
    return address;
}

bool PeerIsThisUser(int Socket) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    // SO_PEERCRED is compared with the effective uid; a failing call counts as another user.
    return ::getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool SendAll(int Socket, const char* Data, std::size_t Size) {
    while (Size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error rather than a SIGPIPE.
        ssize_t sent = ::send(Socket, Data, Size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        Data += sent;
        Size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int Socket, void* Buffer, std::size_t Size, int TimeoutMs) {
    auto* out = static_cast<char*>(Buffer);
    while (Size > 0) {
        if (TimeoutMs >= 0) {
            pollfd waiting{Socket, POLLIN, 0};
            // Each wait gets the whole TimeoutMs again, so the limit holds between arrivals, not
            // for the whole read.
            int ready = ::poll(&waiting, 1, TimeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        ssize_t got = ::recv(Socket, out, Size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        Size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace quorvel
