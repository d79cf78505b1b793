#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/http/HttpClientSocket.h"
#include "platform/http/HttpExchange.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

struct THandleCloser {
    void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
using TInternetHandle = std::unique_ptr<void, THandleCloser>;

// The request lines are ASCII (the address is checked, the rest is ours).
std::wstring Widened(const std::string& text) {
    std::wstring wide;
    for (unsigned char c : text) wide.push_back(c);
    return wide;
}

// What one attempt's request handle reports, shared with WinHTTP's worker
// threads: an abandoned attempt returns at once, and the last report
// (HANDLE_CLOSING) may come after that.
struct TCall {
    std::mutex Lock;
    std::condition_variable Changed;
    DWORD Event = 0;  // the last completion, 0 while none is pending
    DWORD Error = 0;  // of a REQUEST_ERROR
    DWORD Count = 0;  // bytes of a READ_COMPLETE
    bool Connected = false;
    std::string Payload;  // sent from here: it must outlive an abandoned attempt
    char Buffer[65536];

    void Report(DWORD status, void* info, DWORD length) {
        std::lock_guard lock(Lock);
        switch (status) {
            case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
                Connected = true;
                return;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                Error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                Count = length;
                break;
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
                break;
            default:
                return;  // progress only
        }
        Event = status;
        Changed.notify_all();
    }
};

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    if (!context) return;  // the session's and the connection's own reports
    auto* call = reinterpret_cast<std::shared_ptr<TCall>*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING)
        delete call;
    else
        (*call)->Report(status, info, length);
}

constexpr DWORD kReports = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                           WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER;

// One WinHTTP session, so that its connection is ours alone: WinHTTP opens it
// with the first request and keeps it between posts.
class TWinHttpExchange final : public THttpExchange {
public:
    TWinHttpExchange(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs, std::stop_token Stop)
        : FTarget(Host + ":" + Port), FTimeOutMs(TimeOutMs), FStop(std::move(Stop)) {
        if (FStop.stop_requested()) throw ESocketError("Cannot connect to " + FTarget + ": Operation canceled");
        // No agent: the User-Agent line is one of ours.
        FSession.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
        if (!FSession || WinHttpSetStatusCallback(FSession.get(), OnStatus, kReports, 0) ==
                             WINHTTP_INVALID_STATUS_CALLBACK)
            throw EHttpError("Cannot start the HTTP client");
        // Each wait is bounded by the attempt's deadline; these only back it up.
        const int timeOut = static_cast<int>(TimeOutMs);
        WinHttpSetTimeouts(FSession.get(), timeOut, timeOut, timeOut, timeOut);
        FConnection.reset(WinHttpConnect(FSession.get(), Widened(Host).c_str(),
                                         static_cast<INTERNET_PORT>(std::stoi(Port)), 0));
        if (!FConnection) throw EHttpError("Cannot start the HTTP client");
    }

    THttpOutcome Attempt(const THttpRequest& Request, std::string& Body, int& Status) override;

private:
    enum class TWait { Done, Failed, TimedOut };
    TWait Await(TCall& call, DWORD expected, Clock::time_point deadline);
    [[noreturn]] void RaiseNotConnected(const std::string& why) const {
        throw ESocketError("Cannot connect to " + FTarget + ": " + why);
    }

    std::string FTarget;
    std::uint32_t FTimeOutMs;
    std::stop_token FStop;
    bool FConnected = false;  // once, so later failures are the exchange's, not the connect's
    TInternetHandle FSession;
    TInternetHandle FConnection;
};

TWinHttpExchange::TWait TWinHttpExchange::Await(TCall& call, DWORD expected, Clock::time_point deadline) {
    std::unique_lock lock(call.Lock);
    std::stop_callback wake(FStop, [&call] {
        std::lock_guard inner(call.Lock);
        call.Changed.notify_all();
    });
    const bool reported =
        call.Changed.wait_until(lock, deadline, [&] { return call.Event != 0 || FStop.stop_requested(); });
    FConnected = FConnected || call.Connected;
    if (FStop.stop_requested()) {
        if (!FConnected) RaiseNotConnected("Operation canceled");
        RaiseAbandoned();
    }
    if (!reported) {
        if (!FConnected) RaiseNotConnected("Connection timed out");
        return TWait::TimedOut;
    }
    const DWORD event = std::exchange(call.Event, 0);
    if (event == expected) return TWait::Done;
    if (!FConnected && call.Error == ERROR_WINHTTP_CANNOT_CONNECT)
        // WinHTTP does not tell a refused connect from an unreachable peer.
        RaiseNotConnected("Connection refused or unreachable");
    if (!FConnected && call.Error == ERROR_WINHTTP_NAME_NOT_RESOLVED) RaiseNotConnected("Name not resolved");
    if (!FConnected && call.Error == ERROR_WINHTTP_TIMEOUT) RaiseNotConnected("Connection timed out");
    return TWait::Failed;
}

THttpOutcome TWinHttpExchange::Attempt(const THttpRequest& Request, std::string& Body, int& Status) {
    if (FStop.stop_requested()) RaiseAbandoned();
    const auto deadline = Clock::now() + std::chrono::milliseconds(FTimeOutMs);
    auto call = std::make_shared<TCall>();
    call->Payload = Request.Body;
    // Closing the handle ends whatever is under way; its last report frees
    // the shared state.
    TInternetHandle request(WinHttpOpenRequest(FConnection.get(), L"POST", Widened(Request.Target).c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
    if (!request) throw EHttpError("Cannot start the HTTP transfer");
    auto context = std::make_unique<std::shared_ptr<TCall>>(call);
    DWORD_PTR value = reinterpret_cast<DWORD_PTR>(context.get());
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &value, sizeof value))
        throw EHttpError("Cannot start the HTTP transfer");
    context.release();
    // As curl does it: no cookies, no redirects followed, no authentication.
    DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    // Lines added before sending keep their order, and WinHTTP adds none of
    // its own over them (Host, Connection, Content-Length are only added when
    // missing).
    for (const std::string& line : Request.Headers)
        if (!WinHttpAddRequestHeaders(request.get(), Widened(line).c_str(), static_cast<DWORD>(-1L),
                                      WINHTTP_ADDREQ_FLAG_ADD))
            throw EHttpError("Cannot set the request line \"" + line + "\"");

    const auto size = static_cast<DWORD>(call->Payload.size());
    auto outcome = [](TWait wait, const TCall& failed) {
        return wait == TWait::Failed && failed.Error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE ? THttpOutcome::NoReply
                                                                                              : THttpOutcome::Failed;
    };
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, call->Payload.data(), size, size, 0))
        return THttpOutcome::Failed;
    if (TWait wait = Await(*call, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, deadline); wait != TWait::Done)
        return outcome(wait, *call);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return THttpOutcome::Failed;
    if (TWait wait = Await(*call, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, deadline); wait != TWait::Done)
        return outcome(wait, *call);
    DWORD code = 0;
    DWORD codeSize = sizeof code;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &codeSize, WINHTTP_NO_HEADER_INDEX))
        return THttpOutcome::NoReply;
    for (;;) {
        if (!WinHttpReadData(request.get(), call->Buffer, sizeof call->Buffer, nullptr)) return THttpOutcome::Failed;
        if (TWait wait = Await(*call, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, deadline); wait != TWait::Done)
            return outcome(wait, *call);
        if (call->Count == 0) break;
        if (Body.size() + call->Count > THttpClientSocket::kMaxContentBytes) RaiseBodyTooLarge();
        Body.append(call->Buffer, call->Count);
    }
    Status = code == 0 ? THttpClientSocket::kStatusNoReply : static_cast<int>(code);
    return THttpOutcome::Answered;
}

}  // namespace

std::unique_ptr<THttpExchange> OpenHttpExchange(const std::string& Host, const std::string& Port,
                                                std::uint32_t TimeOutMs, const std::stop_token& Stop) {
    return std::make_unique<TWinHttpExchange>(Host, Port, TimeOutMs, Stop);
}

}  // namespace quorvel
