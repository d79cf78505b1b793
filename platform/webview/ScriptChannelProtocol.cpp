/*
 * Builds and parses the channel's payloads and moves them over a stream socket as length-prefixed
 * frames. A writer starts with the kind byte and appends each field as its raw in-memory bytes, so
 * numbers travel in host byte order and a string is its 4-byte length followed by its bytes. A
 * reader takes the same fields, in the same order, from the front of a borrowed view and raises on
 * any shortfall. SendMessage and ReceiveMessage add, and strip, one more 4-byte length around the
 * whole payload.
 */
#include "platform/webview/ScriptChannelProtocol.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/process/LocalSocket.h"

namespace quorvel {
namespace {

template <typename T>
void AppendRaw(std::string& bytes, T value) {
    // Copying through a char buffer takes the value's bytes without alignment or aliasing
    // concerns; a uint32 always adds exactly 4 bytes.
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

}  // namespace

TMessageWriter& TMessageWriter::Byte(char value) {
    FBytes += value;
    return *this;
}

TMessageWriter& TMessageWriter::UInt32(std::uint32_t value) {
    AppendRaw(FBytes, value);
    return *this;
}

TMessageWriter& TMessageWriter::Int32(std::int32_t value) {
    AppendRaw(FBytes, value);
    return *this;
}

TMessageWriter& TMessageWriter::UInt64(std::uint64_t value) {
    AppendRaw(FBytes, value);
    return *this;
}

TMessageWriter& TMessageWriter::String(std::string_view value) {
    // The length goes first so the reader's String knows how many bytes to take next.
    UInt32(static_cast<std::uint32_t>(value.size()));
    FBytes.append(value);
    return *this;
}

std::string_view TMessageReader::Take(std::size_t count) {
    // The check comes before taking, so a short message raises instead of reading past the view;
    // the reader only borrows its bytes, which must outlive it.
    if (count > FBytes.size()) throw EScriptChannelError("message ends early");
    std::string_view taken = FBytes.substr(0, count);
    FBytes.remove_prefix(count);
    return taken;
}

char TMessageReader::Byte() { return Take(1)[0]; }

template <typename T>
T TMessageReader::Raw() {
    T value;
    std::memcpy(&value, Take(sizeof value).data(), sizeof value);
    return value;
}

std::uint32_t TMessageReader::UInt32() { return Raw<std::uint32_t>(); }

std::int32_t TMessageReader::Int32() { return Raw<std::int32_t>(); }

std::uint64_t TMessageReader::UInt64() { return Raw<std::uint64_t>(); }

// The length is read first, then Take checks that many bytes remain: a length of 5 with 3 bytes
// left raises.
std::string TMessageReader::String() { return std::string(Take(UInt32())); }

void TMessageReader::ExpectEnd() const {
    if (!FBytes.empty()) throw EScriptChannelError("message too long");
}

bool SendMessage(int fd, const std::string& payload) {
    if (payload.size() > kMaxMessageBytes) return false;
    std::uint32_t length = static_cast<std::uint32_t>(payload.size());
    std::string framed;
    framed.reserve(sizeof length + payload.size());
    AppendRaw(framed, length);
    framed += payload;
    return SendAll(fd, framed.data(), framed.size());
}

bool ReceiveMessage(int fd, std::string& payload) {
    // A small message, the common case, comes in with one read. Bytes past
    // its end would be a message out of turn.
    char first[4096];
    std::size_t have = 0;
    std::uint32_t length;
    while (have < sizeof length) {
        ssize_t got = recv(fd, first + have, sizeof first - have, 0);
        // An interrupted read is retried; a zero-byte read (the peer closed) or any other error
        // ends the message.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    std::memcpy(&length, first, sizeof length);
    std::size_t received = have - sizeof length;
    // Example: length 10 and a first read of 14 bytes gives received 10, so nothing more is read;
    // a first read of 20 bytes gives received 16 > 10 and the message is refused.
    if (length > kMaxMessageBytes || received > length) return false;
    payload.assign(first + sizeof length, received);
    // resize keeps the bytes already copied and makes room for the rest, which ReceiveAll writes
    // in place.
    payload.resize(length);
    return ReceiveAll(fd, payload.data() + received, length - received);
}

}  // namespace quorvel
