#include "platform/http/HttpClientSocket.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace quorvel {
namespace {

constexpr std::string_view kUserAgent = "Mozilla/5.0 (Windows; mORMot 1.18 THttpClientSocket)";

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
    return static_cast<std::optional<TTcpConnection>*>(connection)->value().Handle();
}
int AlreadyConnected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }
int KeepConnection(void*, curl_socket_t) { return 0; }

}  // namespace

struct THttpClientSocket::TCurl {
    std::unique_ptr<CURL, TEasyDeleter> Easy;
    std::unique_ptr<CURLM, TMultiDeleter> Multi;
    std::unique_ptr<curl_slist, TListDeleter> Headers;
    std::string Body;
    bool BodyTooLarge = false;
    char Error[CURL_ERROR_SIZE] = {};

    static size_t Receive(char* bytes, size_t, size_t count, void* self) {
        auto& curl = *static_cast<TCurl*>(self);
        if (curl.Body.empty()) {
            // One allocation for a body of announced size.
            curl_off_t announced = -1;
            curl_easy_getinfo(curl.Easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && static_cast<std::size_t>(announced) <= kMaxContentBytes)
                curl.Body.reserve(static_cast<std::size_t>(announced));
        }
        if (curl.Body.size() + count > kMaxContentBytes) {
            curl.BodyTooLarge = true;
            return 0;  // aborts the transfer
        }
        curl.Body.append(bytes, count);
        return count;
    }

    void Append(const std::string& line) {
        curl_slist* list = curl_slist_append(Headers.get(), line.c_str());
        if (!list) throw EHttpError("Out of memory for the request headers");
        if (!Headers) Headers.reset(list);  // later lines keep the head
    }
};

THttpClientSocket::THttpClientSocket(const std::string& Host, const std::string& Port, std::uint32_t TimeOutMs,
                                     std::stop_token Stop)
    : FHost(Host), FPort(Port.empty() ? "80" : Port), FTimeOutMs(TimeOutMs), FStop(std::move(Stop)) {
    static TCurlGlobal global;
    FConnection.emplace(FHost, FPort, FTimeOutMs, FStop);
    FCurl = std::make_unique<TCurl>();
    FCurl->Easy.reset(curl_easy_init());
    FCurl->Multi.reset(curl_multi_init());
    if (!FCurl->Easy || !FCurl->Multi) throw EHttpError("Cannot start the HTTP client");
    CURL* easy = FCurl->Easy.get();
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
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TCurl::Receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, FCurl.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, FCurl->Error);
}

THttpClientSocket::~THttpClientSocket() = default;

const std::string& THttpClientSocket::Content() const noexcept { return FCurl->Body; }

int THttpClientSocket::Post(std::string_view Url, const std::string& Data, std::string_view DataType, int KeepAlive) {
    TCurl& curl = *FCurl;
    curl.Headers.reset();
    curl.Append("Host: " + FHost + (FPort == "80" ? "" : ":" + FPort));
    curl.Append("Accept: */*");
    curl.Append("User-Agent: " + std::string(kUserAgent));
    curl.Append("Keep-Alive: " + std::to_string(KeepAlive));
    curl.Append("Connection: Keep-Alive");
    curl.Append("Content-Length: " + std::to_string(Data.size()));
    // A bare name keeps curl from adding a header of its own.
    curl.Append(Data.empty() ? "Content-Type:" : "Content-Type: " + std::string(DataType));
    curl.Append("Expect:");
    const std::string target = Url.starts_with('/') ? std::string(Url) : "/" + std::string(Url);
    CURL* easy = curl.Easy.get();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, curl.Headers.get());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Data.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, Data.data());

    int status = 0;
    const TOutcome first = Attempt(status);
    if (first == TOutcome::Answered) return status;
    const int firstStatus = first == TOutcome::Failed ? kStatusSendFailed : kStatusNoReply;
    FConnection.reset();
    ThrowIfAbandoned();
    try {
        FConnection.emplace(FHost, FPort, FTimeOutMs, FStop);
    } catch (const ESocketError&) {
        return firstStatus;
    }
    const TOutcome second = Attempt(status);
    if (second == TOutcome::Answered) return status;
    return second == TOutcome::Failed ? kStatusSendFailed : kStatusNoReply;
}

void THttpClientSocket::ThrowIfAbandoned() const {
    if (FStop.stop_requested()) throw EHttpError("The exchange was abandoned: the page that asked for it has gone");
}

THttpClientSocket::TOutcome THttpClientSocket::Attempt(int& status) {
    using Clock = std::chrono::steady_clock;
    TCurl& curl = *FCurl;
    curl.Body.clear();
    curl.BodyTooLarge = false;
    curl.Error[0] = '\0';
    // The address is only curl's bookkeeping: the socket is already connected.
    const std::string url = "http://" + FConnection->PeerAddress() + "/";
    curl_easy_setopt(curl.Easy.get(), CURLOPT_URL, url.c_str());

    if (curl_multi_add_handle(curl.Multi.get(), curl.Easy.get()) != CURLM_OK)
        throw EHttpError("Cannot start the HTTP transfer");
    struct TRemove {
        TCurl& Curl;
        ~TRemove() { curl_multi_remove_handle(Curl.Multi.get(), Curl.Easy.get()); }
    } remove{curl};
    // Wakes the wait below when the exchange is abandoned.
    std::stop_callback wake(FStop, [&curl] { curl_multi_wakeup(curl.Multi.get()); });

    // The whole attempt has the time-out, not each wait: a peer that sends a
    // byte now and then would otherwise hold the call as long as it likes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(FTimeOutMs);
    for (;;) {
        ThrowIfAbandoned();
        int running = 0;
        if (CURLMcode code = curl_multi_perform(curl.Multi.get(), &running); code != CURLM_OK)
            throw EHttpError(curl_multi_strerror(code));
        if (running == 0) break;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return TOutcome::Failed;
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        const int wait = static_cast<int>(std::min<long long>(leftMs, std::numeric_limits<int>::max()));
        if (CURLMcode code = curl_multi_poll(curl.Multi.get(), nullptr, 0, wait, nullptr); code != CURLM_OK)
            throw EHttpError(curl_multi_strerror(code));
    }

    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(curl.Multi.get(), &queued))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    if (curl.BodyTooLarge) throw EHttpError("Reply body larger than 64 MiB");
    switch (result) {
        case CURLE_OK: {
            long code = 0;
            curl_easy_getinfo(curl.Easy.get(), CURLINFO_RESPONSE_CODE, &code);
            status = code == 0 ? kStatusNoReply : static_cast<int>(code);
            return TOutcome::Answered;
        }
        case CURLE_UNSUPPORTED_PROTOCOL:
            // curl's words for an HTTP/1.x status line whose code is not
            // three digits from 100: the peer did answer, with code 0.
            if (std::string_view(curl.Error).starts_with("Unsupported response code")) {
                status = kStatusNoReply;
                return TOutcome::Answered;
            }
            return TOutcome::NoReply;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return TOutcome::NoReply;
        case CURLE_OUT_OF_MEMORY:
            throw EHttpError(curl_easy_strerror(result));
        default:
            return TOutcome::Failed;
    }
}

}  // namespace quorvel
