// The system's HTTP Server API (http.sys). It parses HTTP; this file moves
// whole requests and responses between it and the handler.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <http.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http/HttpServer.h"

namespace quorvel {
namespace {

// Each HTTP Server API call in this file is made against version 2.0 of the API.
constexpr HTTPAPI_VERSION kVersion = HTTPAPI_VERSION_2;

// The message names the failing call and its numeric error code, for example "HttpCreateUrlGroup
// failed with error 5".
std::runtime_error ApiError(const char* call, ULONG error) {
    return std::runtime_error(std::string(call) + " failed with error " + std::to_string(error));
}

// Turns any result other than NO_ERROR into a thrown std::runtime_error, so a setup call can fail
// on one line.
void Check(const char* call, ULONG error) {
    if (error != NO_ERROR) throw ApiError(call, error);
}

// Widens byte by byte, which gives the right wide text only for ASCII input such as a host address
// or a name.
std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// http.sys has no "any port": a Winsock socket bound to port 0 names a free
// one, which is then registered; another program may take it in between, so
// the caller retries on a conflict.
int FreePort(const std::string& host) {
    // The probe is IPv4 only, so Host must be a dotted IPv4 address; a name such as "localhost"
    // fails inet_pton and the call throws.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) throw ApiError("socket", WSAGetLastError());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    int length = sizeof address;
    // The chain stops at the first step that fails, so a bad address never reaches bind, and a
    // failed bind never reaches getsockname.
    const bool found = inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
                       bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // The error is read before closesocket, which could overwrite it; the probe is closed either
    // way, which frees the port for http.sys to register.
    const int error = WSAGetLastError();
    closesocket(probe);
    if (!found) throw std::runtime_error("cannot find a free port on " + host + " (error " + std::to_string(error) + ")");
    return ntohs(address.sin_port);
}

// Maps the verbs that http.sys parses to their names. Any other verb is passed on as the client
// sent it, or as "?" if it has no text.
std::string Method(const HTTP_REQUEST& request) {
    switch (request.Verb) {
        case HttpVerbGET: return "GET";
        case HttpVerbPOST: return "POST";
        case HttpVerbHEAD: return "HEAD";
        case HttpVerbPUT: return "PUT";
        case HttpVerbDELETE: return "DELETE";
        case HttpVerbOPTIONS: return "OPTIONS";
        default:
            // pUnknownVerb is not null-terminated, so the length is needed to copy it.
            return request.pUnknownVerb ? std::string(request.pUnknownVerb, request.UnknownVerbLength) : "?";
    }
}

// Returns an empty string when http.sys gives no peer address.
std::string RemoteAddress(const HTTP_REQUEST& request) {
    const sockaddr* address = request.Address.pRemoteAddress;
    char text[INET6_ADDRSTRLEN] = "";
    if (address == nullptr) return text;
    // Any family other than AF_INET6 is read with the IPv4 layout.
    const void* bytes = address->sa_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    inet_ntop(address->sa_family, bytes, text, sizeof text);
    return text;
}

// From the raw target: Windows decodes and folds the "cooked" path, Wine
// does not, so the raw one reads the same on both.
std::string RequestPath(const HTTP_REQUEST& request) {
    std::string_view target(request.pRawUrl, request.RawUrlLength);
    if (const auto scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/')) {
        const auto path = target.find('/', scheme + 3);
        target = path == std::string_view::npos ? "/" : target.substr(path);
    }
    // The query is cut off before decoding, so an encoded "%3F" in the path decodes to '?' and is
    // not taken as the start of a query.
    return PercentDecoded(target.substr(0, target.find('?')));
}

// Gives the reason phrase for the statuses the server sends; any other status is sent with an
// empty reason.
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 413: return "Payload Too Large";
        default: return "";
    }
}

}  // namespace

// Setup creates Session, Group and Queue in that order; the destructor closes them in reverse. A
// zero value means the object was never created.
struct THttpServer::TImpl {
    THandler Handler;
    TLogger Logger;
    std::size_t MaxBodyBytes = 0;
    HTTP_SERVER_SESSION_ID Session = 0;
    HTTP_URL_GROUP_ID Group = 0;
    HANDLE Queue = nullptr;
    // Stop sets this from another thread while Run reads it, so it is atomic.
    std::atomic<bool> Stopped = false;

    void Answer(HTTP_REQUEST& request);
    bool ReadBody(const HTTP_REQUEST& request, std::string& body);
};

THttpServer::THttpServer(THandler Handler, TLogger Logger, std::size_t MaxBodyBytes)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Handler = std::move(Handler);
    FImpl->Logger = std::move(Logger);
    FImpl->MaxBodyBytes = MaxBodyBytes;
    WSADATA winsock;
    // Winsock is started only for FreePort's probe socket and for inet_ntop.
    Check("WSAStartup", WSAStartup(MAKEWORD(2, 2), &winsock));
    Check("HttpInitialize", HttpInitialize(kVersion, HTTP_INITIALIZE_SERVER, nullptr));
    Check("HttpCreateServerSession", HttpCreateServerSession(kVersion, &FImpl->Session, 0));
    Check("HttpCreateUrlGroup", HttpCreateUrlGroup(FImpl->Session, &FImpl->Group, 0));
    // The binding points the URL group at this queue, so every URL that Bind adds later delivers
    // its requests to the Queue that Run reads.
    Check("HttpCreateRequestQueue", HttpCreateRequestQueue(kVersion, nullptr, nullptr, 0, &FImpl->Queue));
    HTTP_BINDING_INFO binding{};
    binding.Flags.Present = 1;
    binding.RequestQueueHandle = FImpl->Queue;
    Check("HttpSetUrlGroupProperty",
          HttpSetUrlGroupProperty(FImpl->Group, HttpServerBindingProperty, &binding, sizeof binding));
}

// Closes in the reverse order of creation, then undoes HttpInitialize and WSAStartup.
THttpServer::~THttpServer() {
    if (FImpl->Queue) HttpCloseRequestQueue(FImpl->Queue);
    if (FImpl->Group) HttpCloseUrlGroup(FImpl->Group);
    if (FImpl->Session) HttpCloseServerSession(FImpl->Session);
    HttpTerminate(HTTP_INITIALIZE_SERVER, nullptr);
    WSACleanup();
}

// The host as given ("http://127.0.0.1:PORT/"): an address or "localhost"
// needs no administrator on Windows, the wildcards "+" and "*" do.
int THttpServer::Bind(const std::string& Host, int Port) {
    // Only a port chosen by FreePort is retried, when another program has taken it in the
    // meantime. That allows eleven tries, for attempt 0 through 10. A port given by the caller, or
    // any other error, throws at once.
    for (int attempt = 0;; ++attempt) {
        const int port = Port == 0 ? FreePort(Host) : Port;
        const std::wstring url = L"http://" + Widened(Host) + L":" + std::to_wstring(port) + L"/";
        const ULONG error = HttpAddUrlToUrlGroup(FImpl->Group, url.c_str(), 0, 0);
        if (error == NO_ERROR) return port;
        const bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_SHARING_VIOLATION;
        if (Port != 0 || !taken || attempt == 10)
            throw std::runtime_error("cannot listen on " + Host + ":" + std::to_string(Port) + " (error " +
                                     std::to_string(error) + ")");
    }
}

void THttpServer::Run() {
    // 16 KiB holds most requests; a larger one makes the loop grow the buffer and receive the same
    // request again.
    std::vector<char> buffer(16 * 1024);
    HTTP_REQUEST_ID id = HTTP_NULL_ID;
    while (!FImpl->Stopped) {
        auto* request = reinterpret_cast<HTTP_REQUEST*>(buffer.data());
        ULONG got = 0;
        const ULONG error = HttpReceiveHttpRequest(FImpl->Queue, id, HTTP_RECEIVE_REQUEST_FLAG_COPY_BODY, request,
                                                  static_cast<ULONG>(buffer.size()), &got, nullptr);
        // On ERROR_MORE_DATA, got holds the size needed, and the request's id is kept so that the
        // next call fetches that same request.
        if (error == ERROR_MORE_DATA) {  // a bigger buffer for the same request
            id = request->RequestId;
            buffer.resize(got);
            continue;
        }
        // After any other result the id returns to HTTP_NULL_ID, so the next call takes whatever
        // request comes next.
        id = HTTP_NULL_ID;
        if (error == ERROR_CONNECTION_INVALID) continue;  // the client went before it was read
        // A receive that Stop ended fails with an error; returning here first keeps that expected
        // failure from being thrown by Check.
        if (FImpl->Stopped) return;
        Check("HttpReceiveHttpRequest", error);
        FImpl->Answer(*request);
    }
}

void THttpServer::Stop() noexcept {
    // The flag is set first, so the receive that the shutdown ends sees it and Run returns
    // quietly. The Queue already exists from the constructor, which is why Stop works before Run.
    FImpl->Stopped = true;
    // Ends a receive under way; CancelIoEx too, for a system where the
    // shutdown leaves it waiting.
    HttpShutdownRequestQueue(FImpl->Queue);
    CancelIoEx(FImpl->Queue, nullptr);
}

// False when the body is over the limit or the client went.
bool THttpServer::TImpl::ReadBody(const HTTP_REQUEST& request, std::string& body) {
    // HTTP_RECEIVE_REQUEST_FLAG_COPY_BODY puts the start of the body into these chunks; only
    // in-memory chunks are appended.
    for (USHORT i = 0; i < request.EntityChunkCount; ++i) {
        const HTTP_DATA_CHUNK& chunk = request.pEntityChunks[i];
        if (chunk.DataChunkType == HttpDataChunkFromMemory)
            body.append(static_cast<const char*>(chunk.FromMemory.pBuffer), chunk.FromMemory.BufferLength);
    }
    // The rest of the body is read in 64 KiB parts.
    std::vector<char> part(64 * 1024);
    while (request.Flags & HTTP_REQUEST_FLAG_MORE_ENTITY_BODY_EXISTS) {
        // Checked before each read, so the body stops growing once it is over the limit. At most
        // one part is read past it.
        if (body.size() > MaxBodyBytes) return false;
        ULONG got = 0;
        const ULONG error = HttpReceiveRequestEntityBody(Queue, request.RequestId, 0, part.data(),
                                                         static_cast<ULONG>(part.size()), &got, nullptr);
        // ERROR_HANDLE_EOF marks the end of the body; any other error means the client has gone.
        if (error == ERROR_HANDLE_EOF) break;
        if (error != NO_ERROR) return false;
        body.append(part.data(), got);
    }
    // This catches a body that the last read, or the first chunks alone, pushed over the limit.
    // For example, with a limit of 100, 150 bytes in the chunks gives false.
    return body.size() <= MaxBodyBytes;
}

void THttpServer::TImpl::Answer(HTTP_REQUEST& request) {
    THttpRequest ours{Method(request), RequestPath(request), {}, RemoteAddress(request)};
    THttpResponse response;
    // Content-Length is a raw, unterminated value, so it is copied into a string first. strtoull
    // then reads its leading digits; text that is not a number gives 0, and the body is then
    // judged by ReadBody alone.
    const auto& length = request.Headers.KnownHeaders[HttpHeaderContentLength];
    // With a limit of 1000, "Content-Length: 5000" is refused at once with status 413, without
    // reading a byte of the body.
    const bool declaredTooLong =
        length.pRawValue && std::strtoull(std::string(length.pRawValue, length.RawValueLength).c_str(), nullptr, 10) >
                                MaxBodyBytes;
    if (declaredTooLong || !ReadBody(request, ours.Body)) {
        response.Status = 413;
        // The partial body is dropped, so the Logger sees a refused request without it.
        ours.Body.clear();
    } else {
        Handler(ours, response);
    }
    HTTP_RESPONSE reply{};
    reply.StatusCode = static_cast<USHORT>(response.Status);
    reply.pReason = Reason(response.Status);
    reply.ReasonLength = static_cast<USHORT>(std::strlen(reply.pReason));
    auto& type = reply.Headers.KnownHeaders[HttpHeaderContentType];
    // An empty ContentType gives the header a value of zero length.
    type.pRawValue = response.ContentType.c_str();
    type.RawValueLength = static_cast<USHORT>(response.ContentType.size());
    HTTP_DATA_CHUNK chunk{};
    chunk.DataChunkType = HttpDataChunkFromMemory;
    chunk.FromMemory.pBuffer = response.Body.data();
    chunk.FromMemory.BufferLength = static_cast<ULONG>(response.Body.size());
    // An empty body is sent with no entity chunk at all.
    reply.EntityChunkCount = response.Body.empty() ? 0 : 1;
    reply.pEntityChunks = &chunk;
    // A client that has gone gets no answer; the log still has the line.
    const ULONG flags = response.Status == 413 ? HTTP_SEND_RESPONSE_FLAG_DISCONNECT : 0;
    // The send is synchronous, since no OVERLAPPED is passed, so reply and chunk may point into
    // locals and into response. Its result is not checked.
    HttpSendHttpResponse(Queue, request.RequestId, flags, &reply, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    Logger(ours, response);
}

}  // namespace quorvel
