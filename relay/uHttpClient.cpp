/*
 * Implements the relay's exchange with the back-end. RelayToServer checks the endpoint and the
 * key, ClientHttpSend encrypts, posts and decrypts one message, and SendToServer keeps only the
 * response. All three are noexcept and turn every exception into ErrorText. Every failure except a
 * missing server address and a socket error is written to the error log.
 */
#include "relay/uHttpClient.h"

#include <exception>
#include <optional>
#include <string>

#include "crypto/AES.h"
#include "logging/ULogger.h"
#include "relay/RelayKey.h"
#include "relay/ServerEndpoint.h"

namespace quorvel {
namespace {

constexpr std::string_view kContentType = "text/plain; charset=UTF-8";
constexpr int kKeepAlive = 1;
constexpr int kStatusOk = 200;

// The relay must not fail because the log cannot be written.
void LogError(const TUnicodeString& Text) noexcept {
    // Narrowing as well as writing sits inside the try, since either may throw.
    try {
        WriteLogLine(Narrow(Text), ltError);
    } catch (...) {
    }
}

TUnicodeString MessageOf(const std::exception& error) { return Utf8ToUtf16(error.what()); }

}  // namespace

bool ClientHttpSend(const TAnsiString& Data, TAnsiString& Response, TUnicodeString& ErrorText,
                    const TAnsiString& Key, const TUnicodeString& Host, const TUnicodeString& Port,
                    const TAnsiString& Url, THttpClientSocket* Socket, std::uint32_t TimeOut,
                    std::stop_token Stop) noexcept {
    // The outputs are cleared first, so a failure never leaves an earlier call's response or
    // message behind.
    Response = TAnsiString();
    ErrorText.clear();
    try {
        std::optional<THttpClientSocket> ownSocket;
        // Without a caller's socket, one is built in ownSocket and destroyed when the try block
        // ends, which closes it before returning.
        if (!Socket) Socket = &ownSocket.emplace(Narrow(Host).Bytes(), Narrow(Port).Bytes(), TimeOut, Stop);
        const TAnsiString payload = EncryptText(Data, Key, cks128, true);
        const int status = Socket->Post(Url.Bytes(), payload.Bytes(), kContentType, kKeepAlive);
        if (status != kStatusOk) {
            // A status other than 200, e.g. 500, becomes the error text with the number appended,
            // and is logged.
            ErrorText = u"ClientHttpSend失败：" + Utf8ToUtf16(std::to_string(status));
            LogError(ErrorText);
            return false;
        }
        Response = TAnsiString(Socket->Content());
        // On a failed decryption Response keeps the body as received.
        Response = DecryptText(Response, Key, cks128, true);
        return true;
    } catch (const ESocketError& error) {
        // Where the system's client opens the connection with the first
        // post, this comes from Post.
        ErrorText = MessageOf(error);
        return false;
    } catch (const std::exception& error) {
        ErrorText = MessageOf(error);
    } catch (...) {
        ErrorText = u"Unknown error in the relay";
    }
    LogError(ErrorText);
    return false;
}

bool RelayToServer(const TAnsiString& Text, TAnsiString& Response, TUnicodeString& ErrorText,
                   std::stop_token Stop) noexcept {
    Response = TAnsiString();
    ErrorText.clear();
    // With no server, the function returns before it reads the key or writes a log line.
    if (ServerIp.IsEmpty()) {
        ErrorText = u"No server address configured";
        return false;
    }
    try {
        // Anything thrown while fetching the key or widening the endpoint is caught below and
        // logged.
        const TAnsiString& key = RelayKey();
        if (key.IsEmpty()) {
            ErrorText = u"Relay key not configured: relay.key beside the program is missing, unreadable or empty";
            LogError(ErrorText);
            return false;
        }
        return ClientHttpSend(Text, Response, ErrorText, key, Widen(ServerIp), Widen(ServerPort),
                              TAnsiString("jfserver"), nullptr, kRelayTimeOutMs, Stop);
    } catch (const std::exception& error) {
        ErrorText = MessageOf(error);
    }
    LogError(ErrorText);
    return false;
}

TAnsiString SendToServer(const TAnsiString& Text, std::stop_token Stop) noexcept {
    TAnsiString response;
    TUnicodeString errorText;
    // The error text is dropped, so a failure shows only as an empty result.
    return RelayToServer(Text, response, errorText, Stop) ? response : TAnsiString();
}

}  // namespace quorvel
