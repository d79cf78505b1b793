#pragma once
// The server relay: carries one text from the page to the back-end server
// and brings back its answer. The text goes out as AES-128-ECB cipher text
// in MIME Base64 (the string codec, under the relay key), posted to
// "/jfserver" on a fresh connection; a 200 reply is decoded the same way.
// Every failure ends in an empty result, never in an exception; failures
// after the connection is open go to the error log.

#include <cstdint>
#include <stop_token>

#include "platform/http/HttpClientSocket.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

// How long the connect, and each attempt of a post as a whole, may take.
constexpr std::uint32_t kRelayTimeOutMs = 30000;

// Relays Text to ServerIp:ServerPort under RelayKey and returns the
// decrypted reply, zero fill included; empty on every failure. An empty
// ServerIp switches the relay off: nothing is sent or logged. A stop
// request abandons the exchange.
TAnsiString SendToServer(const TAnsiString& Text, std::stop_token Stop = {}) noexcept;

// SendToServer with its outcome, for quorvel-tool send: true when a 200
// reply was decrypted into Response; otherwise ErrorText says why.
bool RelayToServer(const TAnsiString& Text, TAnsiString& Response, TUnicodeString& ErrorText,
                   std::stop_token Stop = {}) noexcept;

// One exchange: encrypts Data with Key, posts it to Url on Socket (or on a
// connection of its own to Host:Port, closed before returning), and on
// status 200 decrypts the reply into Response. A connection that cannot be
// opened fills ErrorText and logs nothing; any other failure fills it and
// logs. Returns true when a 200 reply was decrypted.
bool ClientHttpSend(const TAnsiString& Data, TAnsiString& Response, TUnicodeString& ErrorText,
                    const TAnsiString& Key, const TUnicodeString& Host, const TUnicodeString& Port,
                    const TAnsiString& Url, THttpClientSocket* Socket, std::uint32_t TimeOut,
                    std::stop_token Stop = {}) noexcept;

}  // namespace quorvel
