/*
 * Implements the web process's end of the script channel as blocking request and reply over a Unix
 * stream socket. Exchange connects on first use: it sends the token in a hello and requires a
 * single accepted byte back. List and Call build their requests with TMessageWriter, send them
 * through Exchange and parse the replies with TMessageReader. Any send, receive or parse failure
 * drops the socket, so the next request reconnects from scratch.
 */
#include "platform/webview/extension/ScriptChannelClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/process/LocalSocket.h"
#include "platform/webview/ScriptChannelProtocol.h"

namespace quorvel {
namespace {

// Most answers come within tens of microseconds. Waiting for them awake
// saves a sleep and a wake-up on every call, which cost as much again; a
// slower answer (relay, file chooser) is then awaited asleep.
void AwaitAnswerAwake(int fd) {
    constexpr auto kAwakeWait = std::chrono::microseconds(50);
    auto deadline = std::chrono::steady_clock::now() + kAwakeWait;
    pollfd ready{fd, POLLIN, 0};
    // Polls with a zero timeout until data is readable or 50 microseconds have passed. It never
    // reads anything, so ReceiveMessage then blocks if the answer has not yet arrived.
    while (poll(&ready, 1, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
}

}  // namespace

bool TScriptChannelClient::Connect() {
    std::optional<sockaddr_un> address = LocalSocketAddress(FSocketPath);
    if (!address) return false;
    // SOCK_CLOEXEC keeps the socket out of any program this process later executes.
    FSocket.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!FSocket.IsValid()) return false;
    std::string reply;
    if (connect(FSocket.Get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 ||
        !SendMessage(FSocket.Get(), TMessageWriter(crHello).String(FToken).Bytes()) ||
        !ReceiveMessage(FSocket.Get(), reply) ||
        reply != std::string(1, cyAccepted)) {
        // Any failed step closes the half-set-up socket, leaving FSocket invalid so that the next
        // Exchange tries Connect again.
        Disconnect();
        return false;
    }
    return true;
}

void TScriptChannelClient::Disconnect() {
    FSocket.Reset();
}

std::optional<std::string> TScriptChannelClient::Exchange(const std::string& request) {
    if (!FSocket.IsValid() && !Connect()) return std::nullopt;
    std::string reply;
    if (SendMessage(FSocket.Get(), request)) {
        AwaitAnswerAwake(FSocket.Get());
        if (ReceiveMessage(FSocket.Get(), reply)) return reply;
    }
    // After a failed send or receive the stream's position in the message framing is unknown, so
    // the connection is dropped rather than reused.
    Disconnect();
    return std::nullopt;
}

std::vector<TRemoteFunction> TScriptChannelClient::List(const std::string& origin) {
    std::vector<TRemoteFunction> functions;
    std::optional<std::string> reply = Exchange(TMessageWriter(crList).String(origin).Bytes());
    if (!reply) return functions;
    try {
        TMessageReader reader(*reply);
        // A well-formed reply of another type yields no functions but keeps the connection.
        if (reader.Byte() != cyFunctions) return {};
        for (std::uint32_t count = reader.UInt32(); count > 0; --count) {
            TRemoteFunction function;
            function.Name = reader.String();
            function.DeclaredCount = reader.Int32();
            function.ArgumentForms = reader.String();
            functions.push_back(std::move(function));
        }
        // Bytes left after the last function count as malformed and throw, which discards the
        // whole list.
        reader.ExpectEnd();
    } catch (const EScriptChannelError&) {
        Disconnect();
        return {};
    }
    return functions;
}

std::optional<TRemoteResult> TScriptChannelClient::Call(std::uint32_t index,
                                                        const std::vector<TRemoteArgument>& arguments) {
    TMessageWriter request(crCall);
    request.UInt32(index).UInt32(static_cast<std::uint32_t>(arguments.size()));
    for (const TRemoteArgument& argument : arguments) {
        if (const auto* text = std::get_if<std::string>(&argument))
            request.Byte(afText).String(*text);
        else
            request.Byte(afInteger).Int32(std::get<std::int32_t>(argument));
    }
    // A request larger than kMaxMessageBytes is not sent; a crTooLarge message carrying the index
    // and the real size goes instead, so one exchange still takes place.
    std::optional<std::string> reply =
        request.Bytes().size() <= kMaxMessageBytes
            ? Exchange(request.Bytes())
            : Exchange(TMessageWriter(crTooLarge).UInt32(index).UInt64(request.Bytes().size()).Bytes());
    if (!reply) return std::nullopt;
    try {
        TMessageReader reader(*reply);
        if (reader.Byte() != cyResult) return std::nullopt;
        TRemoteResult result{static_cast<TScriptResult::TKind>(reader.Byte()), {}};
        // Kinds above rkText are rejected, and only a text result reads a string.
        if (result.Kind > TScriptResult::rkText) return std::nullopt;
        if (result.Kind == TScriptResult::rkText) result.Text = reader.String();
        reader.ExpectEnd();
        return result;
    } catch (const EScriptChannelError&) {
        Disconnect();
        return std::nullopt;
    }
}

}  // namespace quorvel
