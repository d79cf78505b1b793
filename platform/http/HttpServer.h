#pragma once
// A small HTTP server for quorvel-tool serve: one handler sees every request
// whole (method, decoded path, body) and gives the whole response. The back
// end (cpp-httplib on Linux, the system's HTTP Server API on Windows) parses
// HTTP; what to answer is the caller's.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace quorvel {

struct THttpRequest {
    std::string Method;         // "GET", "POST", ...
    std::string Path;           // percent-decoded, without the query
    std::string Body;
    std::string RemoteAddress;  // the peer's IP address
};

struct THttpResponse {
    int Status = 200;
    std::string ContentType;  // none when empty
    std::string Body;
};

class THttpServer {
public:
    using THandler = std::function<void(const THttpRequest&, THttpResponse&)>;
    // Called after each response, also for requests the back end refused
    // itself (a body over the limit).
    using TLogger = std::function<void(const THttpRequest&, const THttpResponse&)>;

    // Bodies over MaxBodyBytes get status 413 without reaching the handler.
    THttpServer(THandler Handler, TLogger Logger, std::size_t MaxBodyBytes);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Listens on Host:Port (Port 0: any free port) and returns the port;
    // raises std::runtime_error when it cannot.
    int Bind(const std::string& Host, int Port);
    // Answers requests until Stop; raises std::runtime_error on a failure.
    void Run();
    // Ends Run, from any thread, also before Run starts.
    void Stop() noexcept;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// "%2e%2E" → "..", "+" stays (it is a space only in a query).
std::string PercentDecoded(std::string_view Text);

}  // namespace quorvel
