/*
 * Encodes bytes to MIME Base64 with CR LF after every 76 characters, and decodes text while
 * skipping anything outside the alphabet, either for whole strings or piece by piece over streams.
 * Encoding looks up two characters per 12-bit value. Decoding ORs four shifted lookups into a
 * 24-bit group. A process-wide flag, set on first use, decides whether the AVX2 routines take long
 * runs first, and SelectBase64Engine changes it. TBase64Decoder keeps an unfinished group between
 * Decode calls, and Finish ends the text.
 */
#include "crypto/Base64.h"

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "crypto/Base64Vector.h"

namespace quorvel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 57 bytes make exactly 19 groups, so each line ends on a group boundary.
constexpr std::size_t kLineBytes = 57;  // 76 characters

// Two output characters for each 12-bit value.
constexpr std::array<std::array<char, 2>, 4096> MakePairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    // E.g. v = 0x4D6, the first 12 bits of "Man", is 19·64 + 22 and gives 'T', 'W'.
    for (int v = 0; v < 4096; ++v) pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return pairs;
}
constexpr auto kPairs = MakePairs();

constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

// Six-bit values of the alphabet, shifted to their place in a group of four
// characters; kInvalid for every other character.
constexpr std::array<std::uint32_t, 256> MakeDecodeTable(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    // The shift puts a character's 6 bits at its place in the group: the first at bits 18-23, the
    // fourth at bits 0-5.
    for (int v = 0; v < 64; ++v) table[static_cast<unsigned char>(kAlphabet[v])] = static_cast<std::uint32_t>(v) << shift;
    return table;
}
constexpr auto kDecode0 = MakeDecodeTable(18);
constexpr auto kDecode1 = MakeDecodeTable(12);
constexpr auto kDecode2 = MakeDecodeTable(6);
constexpr auto kDecode3 = MakeDecodeTable(0);

std::atomic<bool>& VectorChoice() {
    // Set once, on first use, from processor support; relaxed access is enough because both
    // engines give the same output.
    static std::atomic<bool> vector{base64_vector::Supported()};
    return vector;
}

inline char* EncodeGroup(const std::uint8_t* in, char* out) {
    // Three bytes as a big-endian 24-bit value, looked up as two 12-bit halves; "Man" (0x4D616E)
    // becomes "TW" then "Fu".
    std::uint32_t v = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 0xFFF].data(), 2);
    return out + 4;
}

inline void StoreGroup(std::uint32_t v, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
}

// Reads until the buffer is full or the stream ends.
std::size_t ReadFull(TStream& input, void* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        std::size_t got = input.Read(static_cast<char*>(buffer) + total, size - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

void WriteAll(TStream& output, const void* bytes, std::size_t size) {
    if (size != 0 && output.Write(bytes, size) < size) throw EStreamError("Stream write error");
}

}  // namespace

std::size_t Base64EncodeLines(const std::uint8_t* bytes, std::size_t size, char* output) {
    char* out = output;
    const std::uint8_t* end = bytes + size;
    const bool vector = VectorChoice().load(std::memory_order_relaxed);
    while (static_cast<std::size_t>(end - bytes) >= kLineBytes) {
        const std::uint8_t* lineEnd = bytes + kLineBytes;
        // Two vector steps read 52 of the line's 57 bytes; groups do the rest.
        if (vector)
            for (int step = 0; step < 2; ++step, bytes += 24, out += 32) base64_vector::Encode24(bytes, out);
        // After the two vector steps 9 bytes (3 groups) are left; without them all 19 groups are
        // encoded here.
        for (; bytes < lineEnd; bytes += 3) out = EncodeGroup(bytes, out);
        *out++ = '\r';
        *out++ = '\n';
    }
    for (; end - bytes >= 3; bytes += 3) out = EncodeGroup(bytes, out);
    // One or two leftover bytes are zero-padded to a group; a single 'M' first gives "TQAA", and
    // the overwrites make it "TQ==". No CR LF follows.
    if (std::size_t rest = static_cast<std::size_t>(end - bytes); rest != 0) {
        std::uint8_t last[3] = {bytes[0], rest == 2 ? bytes[1] : std::uint8_t{0}, 0};
        EncodeGroup(last, out);
        out[3] = '=';
        if (rest == 1) out[2] = '=';
        out += 4;
    }
    return static_cast<std::size_t>(out - output);
}

std::size_t TBase64Decoder::Decode(const char* text, std::size_t size, std::uint8_t* output) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const auto* end = in + size;
    std::uint8_t* out = output;
    const bool vector = VectorChoice().load(std::memory_order_relaxed);
    while (in < end) {
        // Runs of alphabet characters take the fast ways: 32 at a time, then
        // four at a time, until a character to skip.
        if (FPending == 0) {
            // The fast paths run only at a group boundary; inside a partial group, characters go
            // one at a time until the group completes.
            if (vector)
                for (; end - in >= 32 && base64_vector::Decode32(reinterpret_cast<const char*>(in), out); in += 32)
                    out += 24;
            while (end - in >= 4) {
                std::uint32_t v = kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
                // An invalid character's entry has all 32 bits set, so the OR exceeds 24 bits.
                if (v > 0xFFFFFF) break;  // some character is not in the alphabet
                StoreGroup(v, out);
                out += 3;
                in += 4;
            }
            if (in == end) break;
        }
        // kDecode3 holds unshifted values, so each step adds 6 bits below the earlier ones; only
        // the low 24 bits are stored.
        std::uint32_t v = kDecode3[*in++];
        if (v == kInvalid) continue;
        FBits = FBits << 6 | v;
        if (++FPending == 4) {
            StoreGroup(FBits, out);
            out += 3;
            FBits = 0;
            FPending = 0;
        }
    }
    return static_cast<std::size_t>(out - output);
}

std::size_t TBase64Decoder::Finish(std::uint8_t* output) {
    std::size_t written = 0;
    // Two pending characters carry 12 bits (one byte) and three carry 18 bits (two bytes); one
    // gives nothing. E.g. "TQ" leaves 19<<6 | 16 = 1232, and 1232 >> 4 is 0x4D.
    if (FPending == 2) {
        output[0] = static_cast<std::uint8_t>(FBits >> 4);
        written = 1;
    } else if (FPending == 3) {
        output[0] = static_cast<std::uint8_t>(FBits >> 10);
        output[1] = static_cast<std::uint8_t>(FBits >> 2);
        written = 2;
    }
    // Reset so the same decoder can start a new text.
    FBits = 0;
    FPending = 0;
    return written;
}

bool Base64VectorAvailable() noexcept { return base64_vector::Supported(); }

TBase64Engine SelectBase64Engine(TBase64Engine engine) {
    // The check comes before the exchange, so a refused request leaves the flag unchanged.
    if (engine == TBase64Engine::Vector && !Base64VectorAvailable())
        throw std::invalid_argument("this processor has no AVX2");
    bool previous = VectorChoice().exchange(engine == TBase64Engine::Vector, std::memory_order_relaxed);
    return previous ? TBase64Engine::Vector : TBase64Engine::Portable;
}

void Base64EncodeStream(TStream& input, TStream& output) {
    // Whole lines per piece keep the line position right across pieces.
    constexpr std::size_t kPieceBytes = kLineBytes * 96;
    std::uint8_t bytes[kPieceBytes];
    // 5472 bytes encode to 7296 characters plus 96 CR LF pairs, 7488 in all.
    char text[Base64EncodedSize(kPieceBytes)];
    for (;;) {
        std::size_t got = ReadFull(input, bytes, kPieceBytes);
        WriteAll(output, text, Base64EncodeLines(bytes, got, text));
        // A short read means the input ended; when its size is a multiple of the piece, the last
        // pass reads 0 bytes and writes nothing.
        if (got < kPieceBytes) return;
    }
}

void Base64DecodeStream(TStream& input, TStream& output) {
    constexpr std::size_t kPieceChars = 8192;
    char text[kPieceChars];
    // MaxDecodedSize(8192) is 6147. The decoder carries partial groups across reads, so a read may
    // end anywhere in the text.
    std::uint8_t bytes[TBase64Decoder::MaxDecodedSize(kPieceChars)];
    TBase64Decoder decoder;
    for (;;) {
        std::size_t got = input.Read(text, kPieceChars);
        if (got == 0) break;
        WriteAll(output, bytes, decoder.Decode(text, got, bytes));
    }
    WriteAll(output, bytes, decoder.Finish(bytes));
}

std::string Base64Encode(std::string_view bytes) {
    std::string text(Base64EncodedSize(bytes.size()), '\0');
    text.resize(Base64EncodeLines(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text.data()));
    return text;
}

std::string Base64Decode(std::string_view text) {
    // Sized for the worst case, then cut to what was written, since skipped characters produce no
    // bytes.
    std::string bytes(TBase64Decoder::MaxDecodedSize(text.size()), '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    TBase64Decoder decoder;
    std::size_t written = decoder.Decode(text.data(), text.size(), out);
    written += decoder.Finish(out + written);
    bytes.resize(written);
    return bytes;
}

}  // namespace quorvel
