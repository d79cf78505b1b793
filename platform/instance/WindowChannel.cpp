// Window message protocol, one exchange per connection over a UNIX stream
// socket named "quorvel-window-<handle in decimal>" in the runtime folder:
//
//   sender -> window   Msg, WParam, LParam, TokenLength: four 32-bit
//                      little-endian numbers, then TokenLength bytes of the
//                      sender's startup token (at most MaxTokenLength)
//   window -> sender   the handler's result, 32-bit little-endian, written
//                      after the handler has run
//
// Both ends check the peer's user with SO_PEERCRED on top of the folder's
// 0700 mode. The window drops a sender that is slow to send its request, so
// a stuck sender cannot hold the window's thread; the sender waits for the
// answer without a time-out, as a synchronous message does.

#include "platform/instance/WindowChannel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/instance/LittleEndian.h"
#include "platform/process/LocalSocket.h"

namespace quorvel {
namespace {

constexpr std::uint32_t MaxTokenLength = 4096;
constexpr int RequestTimeoutMs = 2000;

void PutNumber(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    WriteLittleEndian32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::optional<TWindowMessage> ReceiveMessage(int socket) {
    std::array<unsigned char, 16> header{};
    if (!ReceiveAll(socket, header.data(), header.size(), RequestTimeoutMs)) return std::nullopt;
    TWindowMessage message{ReadLittleEndian32(&header[0]), ReadLittleEndian32(&header[4]), ReadLittleEndian32(&header[8]), {}};
    std::uint32_t tokenLength = ReadLittleEndian32(&header[12]);
    if (tokenLength > MaxTokenLength) return std::nullopt;
    message.StartupToken.resize(tokenLength);
    if (!ReceiveAll(socket, message.StartupToken.data(), tokenLength, RequestTimeoutMs)) return std::nullopt;
    return message;
}

}  // namespace

std::string WindowSocketPath(const std::string& folder, TWindowHandle handle) {
    return folder + "/quorvel-window-" + std::to_string(handle);
}

std::string StartupTokenOfThisProcess() {
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* token = std::getenv(name);
        if (token && *token && std::strlen(token) <= MaxTokenLength) return token;
    }
    return {};
}

bool SendWindowMessage(const std::string& folder, TWindowHandle handle, std::uint32_t msg, std::uint32_t wParam,
                       std::uint32_t lParam) {
    if (handle == 0) return false;
    auto address = LocalSocketAddress(WindowSocketPath(folder, handle));
    TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!address || !socket.IsValid() ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        !PeerIsThisUser(socket.Get()))
        return false;
    std::string token = StartupTokenOfThisProcess();
    std::string request;
    for (std::uint32_t number : {msg, wParam, lParam, static_cast<std::uint32_t>(token.size())})
        PutNumber(request, number);
    request += token;
    std::array<unsigned char, 4> reply{};
    return SendAll(socket.Get(), request.data(), request.size()) && ReceiveAll(socket.Get(), reply.data(), reply.size());
}

TWindowChannel::TWindowChannel(std::string folder, TWindowHandle handle)
    : FPath(WindowSocketPath(folder, handle)),
      FListener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    auto address = LocalSocketAddress(FPath);
    if (!address) throw std::system_error(ENAMETOOLONG, std::generic_category(), FPath);
    // A socket file left by a crashed process of the same handle.
    ::unlink(FPath.c_str());
    if (!FListener.IsValid() ||
        ::bind(FListener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(FListener.Get(), 16) != 0)
        throw std::system_error(errno, std::generic_category(), FPath);
}

TWindowChannel::~TWindowChannel() { ::unlink(FPath.c_str()); }

void TWindowChannel::ServeOne(const THandler& handler) noexcept {
    TUniqueFd sender(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!sender.IsValid() || !PeerIsThisUser(sender.Get())) return;
    auto message = ReceiveMessage(sender.Get());
    if (!message) return;
    try {
        std::string reply;
        PutNumber(reply, handler(*message));
        SendAll(sender.Get(), reply.data(), reply.size());
    } catch (...) {
        // The sender sees a broken reply.
    }
}

}  // namespace quorvel
