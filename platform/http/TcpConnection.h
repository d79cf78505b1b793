#pragma once
// A connected IPv4 TCP socket, as the HTTP client needs it: Nagle off, TCP
// keep-alive on, the connect bounded by a time-out.

#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/http/ServerAddress.h"

namespace quorvel {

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
