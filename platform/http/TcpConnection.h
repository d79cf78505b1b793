#pragma once
// A connected IPv4 TCP socket, as the HTTP client needs it: Nagle off, TCP
// keep-alive on, the connect bounded by a time-out.

#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace quorvel {

// The connection cannot be opened: an address that is not a host name or a
// dotted IPv4 address with a decimal port, a name that does not resolve, a
// refused or timed-out connect. The message says which.
class ESocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Host must be a host name or a dotted IPv4 address and Port decimal digits
// of a port: nothing else can reach the resolver, so no settings value can
// smuggle a scheme, a path or a user into the request.
bool IsServerHost(const std::string& Host);
bool IsServerPort(const std::string& Port);

class TTcpConnection {
public:
    // Raises ESocketError, also when a stop request ends the connect.
    TTcpConnection(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs,
                   std::stop_token Stop = {});
    ~TTcpConnection();
    TTcpConnection(TTcpConnection&& other) noexcept;
    TTcpConnection& operator=(TTcpConnection&& other) noexcept;
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    int Handle() const noexcept { return FHandle; }
    // The peer as "a.b.c.d:port", for the client's own bookkeeping.
    const std::string& PeerAddress() const noexcept { return FPeerAddress; }

private:
    int FHandle = -1;
    std::string FPeerAddress;
};

}  // namespace quorvel
