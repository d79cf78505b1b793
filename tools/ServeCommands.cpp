// quorvel-tool serve: the reference back-end. POST /jfserver decrypts the
// desk's text and answers with an encrypted JSON echo; GET serves the files
// under --root (the bundled demo's page), never anything outside it.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "crypto/AES.h"
#include "logging/LogClock.h"
#include "logging/LogFormat.h"
#include "logging/ULogger.h"
#include "platform/http/HttpServer.h"
#include "platform/json/JsonObject.h"
#include "tools/RelayOptions.h"
#include "tools/OptionReader.h"
#include "tools/ServeFiles.h"
#include "tools/ServeStop.h"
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

// {"ok":true,"echo":<text>,"time":<server time>}, pure ASCII, so that it
// reads the same in every code set a desk may run in.
TAnsiString EchoReply(const TAnsiString& text) {
    return Narrow(u"{\"ok\":true,\"echo\":" + JsonQuote(Widen(text)) + u",\"time\":" +
                  JsonQuote(ThreadSafeFormatDateTime(u"YYYY-MM-DD HH:NN:SS", SystemLogClock().Now())) + u"}");
}

void LogRequest(const THttpRequest& request, const THttpResponse& response) noexcept {
    try {
        const std::string line = request.RemoteAddress + " " + request.Method + " " + request.Path + " " +
                                 std::to_string(response.Status) + " " + std::to_string(response.Body.size());
        WriteLogLine(Narrow(Utf8ToUtf16(line)), response.Status < 400 ? ltNormal : ltWarning);
    } catch (...) {
        // A log that cannot be written must not take the server down.
    }
}

void Relay(const TAnsiString& key, const THttpRequest& request, THttpResponse& response) {
    response.ContentType = "text/plain; charset=UTF-8";
    try {
        TAnsiString text = DecryptText(TAnsiString(request.Body), key, cks128, true);
        auto end = text.Bytes().find_last_not_of('\0');
        text.Bytes().resize(end == std::string::npos ? 0 : end + 1);
        response.Body = EncryptText(EchoReply(text), key, cks128, true).Bytes();
    } catch (const std::exception& error) {
        response.Status = 400;
        response.Body = std::string(error.what()) + "\n";
    }
}

void Answer(const TServeOptions& options, const THttpRequest& request, THttpResponse& response) {
    if (request.Method == "POST" && request.Path == "/jfserver")
        Relay(options.Key, request, response);
    else if (options.Root && (request.Method == "GET" || request.Method == "HEAD"))
        ServeFile(*options.Root, request.Path, response);
    else
        response.Status = 404;
}

}  // namespace

int RunServe(const TArguments& arguments) {
    const TServeOptions options = ParseServeOptions(arguments);
    THttpServer server([&](const THttpRequest& request, THttpResponse& response) { Answer(options, request, response); },
                       LogRequest, kMaxRequestBytes);
    // First, so that every thread, the logger's included, leaves the stop
    // requests to it.
    TStopOnRequest stopOnRequest([&server] { server.Stop(); });
    StartGlobalLogger();  // "quorvel-tool.Log/" beside the tool
    const int port = server.Bind(options.Host, options.Port);
    std::cout << "Listening on http://" << options.Host << ":" << port << "/" << std::endl;
    server.Run();
    return 0;
}

}  // namespace quorvel::tool
