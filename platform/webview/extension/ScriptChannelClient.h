#pragma once
// The web process's end of the script channel (protocol:
// ScriptChannelProtocol.h): blocking requests to the UI process.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/webview/ScriptCall.h"
#include "platform/process/UniqueFd.h"

namespace quorvel {

struct TRemoteFunction {
    std::string Name;
    std::int32_t DeclaredCount;
    std::string ArgumentForms;
};

using TRemoteArgument = std::variant<std::string, std::int32_t>;  // UTF-8 text or integer

struct TRemoteResult {
    TScriptResult::TKind Kind;
    std::string Text;  // UTF-8, for a text result
};

class TScriptChannelClient {
public:
    TScriptChannelClient(std::string socketPath, std::string token)
        : FSocketPath(std::move(socketPath)), FToken(std::move(token)) {}
    TScriptChannelClient(const TScriptChannelClient&) = delete;
    TScriptChannelClient& operator=(const TScriptChannelClient&) = delete;

    // The functions for a main frame of this origin; none when the origin is
    // not trusted or the UI process cannot be reached.
    std::vector<TRemoteFunction> List(const std::string& origin);
    // Runs function Index; nothing when the UI process cannot be reached.
    std::optional<TRemoteResult> Call(std::uint32_t index, const std::vector<TRemoteArgument>& arguments);

private:
    // Sends one request and waits for its answer, connecting first if needed.
    std::optional<std::string> Exchange(const std::string& request);
    bool Connect();
    void Disconnect();

    std::string FSocketPath;
    std::string FToken;
    TUniqueFd FSocket;
};

}  // namespace quorvel
