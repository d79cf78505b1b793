#pragma once
// MIME Base64 as the relay's peers write and read it.
//
// Encoding: alphabet A-Z a-z 0-9 + /, "=" completing a last group of one or
// two bytes, and CR LF after every 76 characters made from whole three-byte
// groups, counted from the start (so also at the very end when the byte
// count is a multiple of 57, and never after a group ending in "=").
// Decoding: every character outside the alphabet, "=" included, is skipped
// wherever it stands; a last incomplete group gives the bytes it completes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/ScopedEngine.h"
#include "crypto/Stream.h"

namespace quorvel {

// Input from its current position to its end, appended at Output's position.
void Base64EncodeStream(TStream& input, TStream& output);
void Base64DecodeStream(TStream& input, TStream& output);

std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

// Decoding state that carries over between pieces of one text.
class TBase64Decoder {
public:
    // Room for the output of `size` more input characters.
    static std::size_t MaxDecodedSize(std::size_t size) { return size / 4 * 3 + 3; }
    // Decodes a piece into output and returns the bytes written.
    std::size_t Decode(const char* text, std::size_t size, std::uint8_t* output);
    // The bytes of a last incomplete group; the decoder starts over.
    std::size_t Finish(std::uint8_t* output);

private:
    std::uint32_t FBits = 0;
    int FPending = 0;
};

// Encodes bytes with the line rule, as if they started the text; the line
// position carries over only across pieces whose sizes are multiples of 57.
std::size_t Base64EncodeLines(const std::uint8_t* bytes, std::size_t size, char* output);
constexpr std::size_t Base64EncodedSize(std::size_t size) {
    return (size + 2) / 3 * 4 + size / 57 * 2;
}

// Whether the alphabet mapping runs on vectors (when the processor has
// AVX2) or in plain C++; both give the same text. Tests switch explicitly.
enum class TBase64Engine : std::uint8_t { Portable, Vector };
bool Base64VectorAvailable() noexcept;
// Returns the engine used before; Vector without processor support is
// refused with std::invalid_argument.
TBase64Engine SelectBase64Engine(TBase64Engine engine);

using TScopedBase64Engine = TScopedEngine<TBase64Engine, SelectBase64Engine>;

}  // namespace quorvel
