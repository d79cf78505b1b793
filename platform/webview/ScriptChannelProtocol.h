#pragma once
// The private channel over which the web extension, inside each web
// process, runs the page's script functions on the UI process's main loop.
//
// Transport. The UI process listens on a UNIX stream socket in a folder of
// its own that only its user may enter (mode 0700), made fresh for each run.
// On every connection it checks the peer's user (SO_PEERCRED). The socket's
// path and a random token reach the extension as its initialisation data,
// which WebKit hands over privately; the token proves that the peer was
// started by this program.
//
// Framing. Every message is a 4-byte length in host byte order followed by
// that many payload bytes, at most kMaxMessageBytes. A longer length, a
// payload that does not parse exactly, or a message out of turn ends the
// connection. Strings are a 4-byte length and their bytes (UTF-8 texts).
//
// Messages. The extension sends one request and blocks until its answer:
//   Hello  'H' token                           -> 'A'   (else the connection closes)
//   List   'L' origin of the main frame        -> 'F' count, then per function:
//                                                    name, declared count, argument forms
//          (count 0 when the origin is not the trusted page's)
//   Call   'C' function index, argument count, -> 'R' result kind (TScriptResult::TKind),
//          per argument its form (TArgumentForm)      and a string for a text result
//          and a string or an int32
//   Too large 'O' function index, the size   -> 'R' as for a call: the function's
//          of the call that was not sent            value for a failure
//          (uint64)
// A call whose request would be over the limit is not sent: this notice
// takes its place, so that the UI process logs it and the page gets the
// function's value for a failure. A result over the limit is likewise
// replaced by that value.
// A call's arguments are converted in the web process, in the forms the
// function declared, before the request is sent: the UI process never waits
// for the web process, which would deadlock.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/webview/ScriptCall.h"

namespace quorvel {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;

enum TChannelRequest : char { crHello = 'H', crList = 'L', crCall = 'C', crTooLarge = 'O' };
enum TChannelReply : char { cyAccepted = 'A', cyFunctions = 'F', cyResult = 'R' };

class EScriptChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMessageWriter {
public:
    explicit TMessageWriter(char kind) { FBytes += kind; }
    TMessageWriter& Byte(char value);
    TMessageWriter& UInt32(std::uint32_t value);
    TMessageWriter& Int32(std::int32_t value);
    TMessageWriter& UInt64(std::uint64_t value);
    TMessageWriter& String(std::string_view value);
    const std::string& Bytes() const noexcept { return FBytes; }

private:
    std::string FBytes;
};

// Reads one message's payload; every read past its end, and a message with
// bytes left over, raises EScriptChannelError.
class TMessageReader {
public:
    explicit TMessageReader(std::string_view bytes) : FBytes(bytes) {}
    char Byte();
    std::uint32_t UInt32();
    std::int32_t Int32();
    std::uint64_t UInt64();
    std::string String();
    void ExpectEnd() const;

private:
    std::string_view Take(std::size_t count);
    template <typename T>
    T Raw();

    std::string_view FBytes;
};

// Blocking, whole-message socket I/O; false when the peer is gone, on an
// error or time-out, or when a message is too long.
bool SendMessage(int fd, const std::string& payload);
bool ReceiveMessage(int fd, std::string& payload);

}  // namespace quorvel
