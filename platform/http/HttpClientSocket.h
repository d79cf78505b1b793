#pragma once
// HTTP/1.1 client over one TCP connection of its own, for the relay's POST
// exchange. The request lines and the single retry are ours; the back end
// (libcurl over our own socket, or WinHTTP) carries the bytes.
//
// The exchange:
// - The request carries exactly these lines, in this order: the request
//   line "POST /<url> HTTP/1.1", Host (without ":port" when the port is 80),
//   Accept, User-Agent, Keep-Alive, Connection, Content-Length, and
//   Content-Type only with a payload; then the empty line and the payload.
// - Each attempt, from sending the request to the end of the reply, ends
//   after the time-out, however steadily the peer trickles bytes meanwhile.
// - An attempt that times out, a send or receive error, or a first reply line
//   that is no HTTP/1.x status line (a peer that closes without answering)
//   makes the client reconnect once and send the same request again; the
//   second outcome is final. Its failure gives status 404 after an error and
//   505 after a missing or malformed status line. A failed reconnect gives
//   the first attempt's status. A status line with code 0 gives 505 at once.
// - Interim 100 replies are skipped; the body is read by Content-Length, by
//   chunks or until the peer closes, and is kept as received.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/http/ServerAddress.h"

namespace quorvel {

class THttpExchange;

// A failure of the exchange that is not a transport failure: a reply body
// over the limit, or the HTTP library itself failing.
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THttpClientSocket {
public:
    // A larger reply body is refused rather than held in memory.
    static constexpr std::size_t kMaxContentBytes = std::size_t{64} << 20;
    // Status of a post whose attempts failed while sending or receiving.
    static constexpr int kStatusSendFailed = 404;
    // Status of a post whose attempts got no (or a malformed) status line.
    static constexpr int kStatusNoReply = 505;

    // Opens the connection; an empty Port means 80. Raises ESocketError. A
    // stop request abandons a post at once: it raises EHttpError.
    // With WinHTTP the connection opens with the first Post instead, which
    // then raises the ESocketError.
    THttpClientSocket(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs,
                      std::stop_token Stop = {});
    ~THttpClientSocket();
    THttpClientSocket(const THttpClientSocket&) = delete;
    THttpClientSocket& operator=(const THttpClientSocket&) = delete;

    // Posts Data to Url and returns the reply's status code; transport
    // failures come back as kStatusSendFailed / kStatusNoReply. Raises
    // EHttpError.
    int Post(std::string_view Url, const std::string& Data, std::string_view DataType, int KeepAlive);
    // The reply body of the last Post, bytes as received.
    const std::string& Content() const noexcept;

private:
    std::string FHost;
    std::string FPort;
    std::uint32_t FTimeOutMs;
    std::stop_token FStop;
    std::unique_ptr<THttpExchange> FExchange;
    std::string FContent;
};

}  // namespace quorvel
