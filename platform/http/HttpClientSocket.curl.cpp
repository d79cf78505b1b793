#include "platform/http/HttpClientSocket.h"
#include "platform/http/HttpExchange.h"
#include "platform/http/TcpConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace quorvel {
namespace {

struct TCurlGlobal {
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~TCurlGlobal() { curl_global_cleanup(); }
};

struct TEasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct TListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// libcurl talks over the connection we opened and never closes it.
curl_socket_t HandOverConnection(void* connection, curlsocktype, curl_sockaddr*) {
    return static_cast<TTcpConnection*>(connection)->Handle();
}
int AlreadyConnected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }
int KeepConnection(void*, curl_socket_t) { return 0; }

// One connection, opened at once, and curl writing and reading over it.
class TCurlExchange final : public THttpExchange {
public:
    TCurlExchange(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs, std::stop_token Stop)
        : FConnection(Host, Port, TimeOutMs, Stop), FTimeOutMs(TimeOutMs), FStop(std::move(Stop)) {
        static TCurlGlobal global;
        FEasy.reset(curl_easy_init());
        FMulti.reset(curl_multi_init());
        if (!FEasy || !FMulti) throw EHttpError("Cannot start the HTTP client");
        CURL* easy = FEasy.get();
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, HandOverConnection);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &FConnection);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, AlreadyConnected);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, KeepConnection);
        // Between posts curl keeps our connection in its cache and reuses it,
        // unless the peer closed it: connecting an already connected socket
        // fails (curl 7.88 calls connect() despite CURL_SOCKOPT_ALREADY_CONNECTED,
        // curl#10626), so a connection is handed over only once.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, FError);
        // The address is only curl's bookkeeping: the socket is already connected.
        FUrl = "http://" + FConnection.PeerAddress() + "/";
        curl_easy_setopt(easy, CURLOPT_URL, FUrl.c_str());
    }

    THttpOutcome Attempt(const THttpRequest& Request, std::string& Body, int& Status) override;

private:
    static size_t Receive(char* bytes, size_t, size_t count, void* self) {
        auto& curl = *static_cast<TCurlExchange*>(self);
        std::string& body = *curl.FBody;
        if (body.empty()) {
            // One allocation for a body of announced size.
            curl_off_t announced = -1;
            curl_easy_getinfo(curl.FEasy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && static_cast<std::size_t>(announced) <= THttpClientSocket::kMaxContentBytes)
                body.reserve(static_cast<std::size_t>(announced));
        }
        if (body.size() + count > THttpClientSocket::kMaxContentBytes) {
            curl.FBodyTooLarge = true;
            return 0;  // aborts the transfer
        }
        body.append(bytes, count);
        return count;
    }

    void Append(const std::string& line) {
        curl_slist* list = curl_slist_append(FHeaders.get(), line.c_str());
        if (!list) throw EHttpError("Out of memory for the request headers");
        if (!FHeaders) FHeaders.reset(list);  // later lines keep the head
    }

    TTcpConnection FConnection;
    std::uint32_t FTimeOutMs;
    std::stop_token FStop;
    std::unique_ptr<CURL, TEasyDeleter> FEasy;
    std::unique_ptr<CURLM, TMultiDeleter> FMulti;
    std::unique_ptr<curl_slist, TListDeleter> FHeaders;
    std::string FUrl;
    std::string* FBody = nullptr;
    bool FBodyTooLarge = false;
    char FError[CURL_ERROR_SIZE] = {};
};

THttpOutcome TCurlExchange::Attempt(const THttpRequest& Request, std::string& Body, int& Status) {
    using Clock = std::chrono::steady_clock;
    FHeaders.reset();
    for (const std::string& line : Request.Headers) Append(line);
    // A bare name keeps curl from adding a header of its own.
    if (Request.Body.empty()) Append("Content-Type:");
    Append("Expect:");
    CURL* easy = FEasy.get();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, FHeaders.get());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, Request.Target.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, Request.Body.data());
    FBody = &Body;
    FBodyTooLarge = false;
    FError[0] = '\0';

    if (curl_multi_add_handle(FMulti.get(), easy) != CURLM_OK) throw EHttpError("Cannot start the HTTP transfer");
    struct TRemove {
        TCurlExchange& Curl;
        ~TRemove() { curl_multi_remove_handle(Curl.FMulti.get(), Curl.FEasy.get()); }
    } remove{*this};
    // Wakes the wait below when the exchange is abandoned.
    std::stop_callback wake(FStop, [this] { curl_multi_wakeup(FMulti.get()); });

    // The whole attempt has the time-out, not each wait: a peer that sends a
    // byte now and then would otherwise hold the call as long as it likes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(FTimeOutMs);
    for (;;) {
        if (FStop.stop_requested()) RaiseAbandoned();
        int running = 0;
        if (CURLMcode code = curl_multi_perform(FMulti.get(), &running); code != CURLM_OK)
            throw EHttpError(curl_multi_strerror(code));
        if (running == 0) break;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return THttpOutcome::Failed;
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        const int wait = static_cast<int>(std::min<long long>(leftMs, std::numeric_limits<int>::max()));
        if (CURLMcode code = curl_multi_poll(FMulti.get(), nullptr, 0, wait, nullptr); code != CURLM_OK)
            throw EHttpError(curl_multi_strerror(code));
    }

    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(FMulti.get(), &queued))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    if (FBodyTooLarge) RaiseBodyTooLarge();
    switch (result) {
        case CURLE_OK: {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            Status = code == 0 ? THttpClientSocket::kStatusNoReply : static_cast<int>(code);
            return THttpOutcome::Answered;
        }
        case CURLE_UNSUPPORTED_PROTOCOL:
            // curl's words for an HTTP/1.x status line whose code is not
            // three digits from 100: the peer did answer, with code 0.
            if (std::string_view(FError).starts_with("Unsupported response code")) {
                Status = THttpClientSocket::kStatusNoReply;
                return THttpOutcome::Answered;
            }
            return THttpOutcome::NoReply;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return THttpOutcome::NoReply;
        case CURLE_OUT_OF_MEMORY:
            throw EHttpError(curl_easy_strerror(result));
        default:
            return THttpOutcome::Failed;
    }
}

}  // namespace

std::unique_ptr<THttpExchange> OpenHttpExchange(const std::string& Host, const std::string& Port,
                                                std::uint32_t TimeOutMs, const std::stop_token& Stop) {
    return std::make_unique<TCurlExchange>(Host, Port, TimeOutMs, Stop);
}

}  // namespace quorvel
