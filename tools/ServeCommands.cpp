// quorvel-tool serve: the reference back-end. POST /jfserver decrypts the
// desk's text and answers with an encrypted JSON echo; GET serves the files
// under --root (the bundled demo's page), never anything outside it.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "crypto/AES.h"
#include "logging/ULogger.h"
#include "platform/json/JsonObject.h"
#include "tools/RelayOptions.h"
#include "tools/OptionReader.h"
#include "tools/ToolCommand.h"

namespace quorvel::tool {
namespace {

namespace fs = std::filesystem;

// As much as the desk itself accepts in a reply.
constexpr std::size_t kMaxRequestBytes = std::size_t{64} << 20;

struct TServeOptions {
    TAnsiString Key;
    std::string Host = "127.0.0.1";
    int Port = 8001;
    std::optional<fs::path> Root;
};

TServeOptions ParseServeOptions(const TArguments& arguments) {
    TServeOptions options;
    std::optional<std::string> keyFile;
    TOptionReader reader(arguments);
    while (std::optional<std::string> option = reader.Next()) {
        const std::string& argument = *option;
        if (argument == "--key-file") {
            keyFile = reader.Value();
        } else if (argument == "--listen") {
            const std::string& listen = reader.Value();
            auto colon = listen.rfind(':');
            try {
                if (colon == std::string::npos || colon == 0) throw std::invalid_argument(listen);
                std::size_t used = 0;
                options.Port = std::stoi(listen.substr(colon + 1), &used);
                if (used != listen.size() - colon - 1 || options.Port < 0 || options.Port > 65535)
                    throw std::invalid_argument(listen);
            } catch (const std::exception&) {
                throw EUsageError("--listen takes HOST:PORT, not \"" + listen + "\"");
            }
            options.Host = listen.substr(0, colon);
        } else if (argument == "--root") {
            const std::string& root = reader.Value();
            std::error_code error;
            options.Root = fs::canonical(root, error);
            if (error || !fs::is_directory(*options.Root))
                throw EUsageError("--root must be a folder: \"" + root + "\"");
        } else if (argument == "--code-set") {
            UseCodeSet(reader.Value());
        } else {
            reader.Unknown();
        }
    }
    options.Key = ReadRelayKeyFile(keyFile);
    return options;
}

// Whether the file a GET names lies inside the root once every symbolic
// link is followed (the server's own mapping already refuses "..").
bool InsideRoot(const fs::path& root, const std::string& requestPath) {
    fs::path target = root / fs::path(requestPath).relative_path();
    if (requestPath.ends_with('/')) target /= "index.html";
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (error) return false;
    auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return rootEnd == root.end();
}

std::string ServerTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

// {"ok":true,"echo":<text>,"time":<server time>}, pure ASCII, so that it
// reads the same in every code set a desk may run in.
TAnsiString EchoReply(const TAnsiString& text) {
    return Narrow(u"{\"ok\":true,\"echo\":" + JsonQuote(Widen(text)) + u",\"time\":" +
                  JsonQuote(Utf8ToUtf16(ServerTime())) + u"}");
}

void LogRequest(const httplib::Request& request, const httplib::Response& response) noexcept {
    try {
        const std::string line = request.remote_addr + " " + request.method + " " + request.path + " " +
                                 std::to_string(response.status) + " " + std::to_string(response.body.size());
        WriteLogLine(Narrow(Utf8ToUtf16(line)), response.status < 400 ? ltNormal : ltWarning);
    } catch (...) {
        // A log that cannot be written must not take the server down.
    }
}

void Relay(const TAnsiString& key, const httplib::Request& request, httplib::Response& response) {
    try {
        TAnsiString text = DecryptText(TAnsiString(request.body), key, cks128, true);
        auto end = text.Bytes().find_last_not_of('\0');
        text.Bytes().resize(end == std::string::npos ? 0 : end + 1);
        response.set_content(EncryptText(EchoReply(text), key, cks128, true).Bytes(), "text/plain; charset=UTF-8");
    } catch (const std::exception& error) {
        response.status = 400;
        response.set_content(std::string(error.what()) + "\n", "text/plain; charset=UTF-8");
    }
}

// Stops the server on SIGINT or SIGTERM, so that the run ends normally and
// the log gets written out. The signals are taken by a thread of its own.
class TStopOnSignal {
public:
    explicit TStopOnSignal(httplib::Server& server) {
        sigemptyset(&FSignals);
        sigaddset(&FSignals, SIGINT);
        sigaddset(&FSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);  // inherited by every later thread
        FThread = std::thread([this, &server] {
            int signal = 0;
            sigwait(&FSignals, &signal);
            server.stop();
        });
    }
    ~TStopOnSignal() {
        pthread_kill(FThread.native_handle(), SIGTERM);
        FThread.join();
    }
    TStopOnSignal(const TStopOnSignal&) = delete;
    TStopOnSignal& operator=(const TStopOnSignal&) = delete;

private:
    sigset_t FSignals;
    std::thread FThread;
};

}  // namespace

int RunServe(const TArguments& arguments) {
    const TServeOptions options = ParseServeOptions(arguments);
    httplib::Server server;
    // First, so that every thread, the logger's included, leaves the signals
    // to the stopping thread.
    TStopOnSignal stopOnSignal(server);
    StartGlobalLogger();  // "quorvel-tool.Log/" beside the tool
    server.set_payload_max_length(kMaxRequestBytes);
    server.set_logger(LogRequest);
    server.Post("/jfserver", [&](const httplib::Request& request, httplib::Response& response) {
        Relay(options.Key, request, response);
    });
    if (options.Root) {
        // The demo's texts are UTF-8; say so rather than leave it to a guess.
        server.set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
        server.set_file_extension_and_mimetype_mapping("css", "text/css; charset=utf-8");
        server.set_file_extension_and_mimetype_mapping("js", "text/javascript; charset=utf-8");
        server.set_file_extension_and_mimetype_mapping("json", "application/json; charset=utf-8");
        server.set_file_extension_and_mimetype_mapping("txt", "text/plain; charset=utf-8");
        server.set_mount_point("/", options.Root->string());
        server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "POST" || InsideRoot(*options.Root, request.path))
                return httplib::Server::HandlerResponse::Unhandled;
            response.status = 404;
            return httplib::Server::HandlerResponse::Handled;
        });
    }
    const int port = options.Port == 0 ? server.bind_to_any_port(options.Host)
                                       : server.bind_to_port(options.Host, options.Port) ? options.Port : -1;
    if (port < 0) throw std::runtime_error("cannot listen on " + options.Host + ":" + std::to_string(options.Port));
    std::cout << "Listening on http://" << options.Host << ":" << port << "/" << std::endl;
    if (!server.listen_after_bind()) throw std::runtime_error("the server stopped unexpectedly");
    return 0;
}

}  // namespace quorvel::tool
