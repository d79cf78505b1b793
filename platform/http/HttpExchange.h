#pragma once
// The part of the HTTP client that each back end carries: one connection and
// the attempts of posts over it.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvel {

struct THttpRequest {
    std::string Target;                // "/<url>"
    std::vector<std::string> Headers;  // exactly the lines to send, in order
    const std::string& Body;
};

enum class THttpOutcome {
    Answered,      // a status line came, and with it the whole reply
    Failed,        // a send or receive error, or the attempt's time-out
    NoReply,       // no status line, or a malformed one
};

class THttpExchange {
public:
    virtual ~THttpExchange() = default;
    // One attempt of Request, bounded as a whole by the time-out. Fills Body
    // and Status when answered. Raises EHttpError for a reply body over the
    // limit and when the stop request abandons it. A back end that opens the
    // connection with the first request raises ESocketError when that fails.
    virtual THttpOutcome Attempt(const THttpRequest& Request, std::string& Body, int& Status) = 0;
};

// Raises ESocketError when a back end that connects at once cannot.
std::unique_ptr<THttpExchange> OpenHttpExchange(const std::string& Host, const std::string& Port,
                                                std::uint32_t TimeOutMs, const std::stop_token& Stop);

// The error of a stop request that abandons a post.
[[noreturn]] void RaiseAbandoned();
// The error of a reply body over THttpClientSocket::kMaxContentBytes.
[[noreturn]] void RaiseBodyTooLarge();

}  // namespace quorvel
