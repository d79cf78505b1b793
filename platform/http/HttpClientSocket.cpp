/*
 * Builds the POST request from the client's host, port and arguments and runs it through a
 * THttpExchange back end, reconnecting and retrying once when the first attempt gets no answer. An
 * empty exchange between posts marks a failed reconnect and is reopened by the next Post. The back
 * ends call RaiseAbandoned and RaiseBodyTooLarge from inside an attempt.
 */
#include "platform/http/HttpClientSocket.h"

#include <vector>

#include "platform/http/HttpExchange.h"

namespace quorvel {
namespace {

constexpr std::string_view kUserAgent = "Mozilla/5.0 (Windows; mORMot 1.18 THttpClientSocket)";

}  // namespace

void RaiseAbandoned() { throw EHttpError("The exchange was abandoned: the page that asked for it has gone"); }

void RaiseBodyTooLarge() { throw EHttpError("Reply body larger than 64 MiB"); }

THttpClientSocket::THttpClientSocket(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs,
                                     std::stop_token Stop)
    : FHost(Host), FPort(Port.empty() ? "80" : Port), FTimeOutMs(TimeOutMs), FStop(std::move(Stop)) {
    if (!IsServerHost(FHost) || !IsServerPort(FPort)) throw ESocketError("Invalid server address");
    FExchange = OpenHttpExchange(FHost, FPort, FTimeOutMs, FStop);
}

THttpClientSocket::~THttpClientSocket() = default;

const std::string& THttpClientSocket::Content() const noexcept { return FContent; }

int THttpClientSocket::Post(std::string_view Url, const std::string& Data, std::string_view DataType, int KeepAlive) {
    // Content-Length is sent even for an empty payload, as "Content-Length: 0". With port "8080"
    // the Host line ends in ":8080".
    std::vector<std::string> headers{"Host: " + FHost + (FPort == "80" ? "" : ":" + FPort), "Accept: */*",
                                     "User-Agent: " + std::string(kUserAgent),
                                     "Keep-Alive: " + std::to_string(KeepAlive), "Connection: Keep-Alive",
                                     "Content-Length: " + std::to_string(Data.size())};
    if (!Data.empty()) headers.push_back("Content-Type: " + std::string(DataType));
    const THttpRequest request{Url.starts_with('/') ? std::string(Url) : "/" + std::string(Url), std::move(headers),
                               Data};

    FContent.clear();
    int status = 0;
    if (!FExchange) {
        // The last post's reconnect failed.
        if (FStop.stop_requested()) RaiseAbandoned();
        // A failed connect here raises ESocketError to the caller, unlike the reconnect below.
        FExchange = OpenHttpExchange(FHost, FPort, FTimeOutMs, FStop);
    }
    const THttpOutcome first = FExchange->Attempt(request, FContent, status);
    if (first == THttpOutcome::Answered) return status;
    // This is kept so that a failed reconnect reports the first attempt: Failed gives 404, NoReply
    // gives 505.
    const int firstStatus = first == THttpOutcome::Failed ? kStatusSendFailed : kStatusNoReply;
    FExchange.reset();
    if (FStop.stop_requested()) RaiseAbandoned();
    try {
        FExchange = OpenHttpExchange(FHost, FPort, FTimeOutMs, FStop);
    } catch (const ESocketError&) {
        // The exchange stays empty, so the next Post connects before its first attempt.
        return firstStatus;
    }
    // This drops any partial body the first attempt left.
    FContent.clear();
    THttpOutcome second;
    try {
        second = FExchange->Attempt(request, FContent, status);
    } catch (const ESocketError&) {
        return firstStatus;
    }
    if (second == THttpOutcome::Answered) return status;
    return second == THttpOutcome::Failed ? kStatusSendFailed : kStatusNoReply;
}

}  // namespace quorvel
