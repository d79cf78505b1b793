/*
 * Converts bytes to hex text and back. Encoding indexes a digit string with each nibble. Decoding
 * indexes a 256-entry table, built at compile time, with each character; a value that is not a
 * digit marks where decoding stops.
 */
#include "crypto/Hex.h"

#include <array>
#include <cstdint>

namespace quorvel {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::uint8_t kNotADigit = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeValues() {
    std::array<std::uint8_t, 256> values{};
    for (auto& value : values) value = kNotADigit;
    for (int v = 0; v < 10; ++v) values['0' + v] = static_cast<std::uint8_t>(v);
    for (int v = 0; v < 6; ++v) values['A' + v] = values['a' + v] = static_cast<std::uint8_t>(10 + v);
    return values;
}
constexpr auto kValues = MakeValues();

}  // namespace

TAnsiString BytesToHex(const TAnsiString& S) {
    const std::string& bytes = S.Bytes();
    std::string text(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        // For example, byte 0x3A gives kDigits[3] = '3' and kDigits[10] = 'A'.
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0x0F];
    }
    return TAnsiString(std::move(text));
}

TAnsiString HexToBytes(const TAnsiString& S) {
    const std::string& text = S.Bytes();
    std::string bytes(text.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t high = kValues[static_cast<unsigned char>(text[2 * i])];
        std::uint8_t low = kValues[static_cast<unsigned char>(text[2 * i + 1])];
        // Stopping leaves the remaining bytes as the zeros they were created with. For example,
        // "1G2" gives a one-byte result of 0x00.
        if (high == kNotADigit || low == kNotADigit) break;
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return TAnsiString(std::move(bytes));
}

}  // namespace quorvel
