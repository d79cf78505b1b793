// The direct UTF-8/UTF-16 conversions must give exactly what iconv gives,
// replacement rules included: compared on random texts, well-formed or not.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "platform/text/NarrowText.h"

namespace quorvel {
namespace {

// iconv needs an explicit byte order. The native one lets the converted bytes be copied straight
// into char16_t units.
const std::string kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

TUnicodeString IconvUtf8ToUtf16(const std::string& bytes) {
    const std::string converted = ConvertCodeSet(bytes, "UTF-8", kUtf16);
    // Integer division by two gives the number of UTF-16 units in iconv's output.
    TUnicodeString text(converted.size() / 2, u'\0');
    std::memcpy(text.data(), converted.data(), text.size() * 2);
    return text;
}

std::string IconvUtf16ToUtf8(const TUnicodeString& text) {
    // The units are viewed as raw bytes, two per unit, in the native order that kUtf16 names.
    return ConvertCodeSet(std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2), kUtf16,
                          "UTF-8");
}

// Bytes that are mostly pieces of UTF-8 sequences, so that well-formed and
// broken sequences both come up often.
std::string RandomBytes(std::mt19937& random) {
    static constexpr unsigned char kPieces[] = {'a',  'Z',  0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                                0xE6, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x93, 0x8D, 0xA0};
    // Lengths run from 0 to 11, so empty input is compared too.
    std::string bytes(random() % 12, '\0');
    for (char& byte : bytes) byte = static_cast<char>(kPieces[random() % sizeof(kPieces)]);
    return bytes;
}

TUnicodeString RandomUnits(std::mt19937& random) {
    static constexpr char16_t kPieces[] = {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0x64CD, 0xD7FF, 0xD800,
                                           0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFF, 0};
    // Lengths run from 0 to 7 units, each drawn from kPieces.
    TUnicodeString units(random() % 8, u'\0');
    for (char16_t& unit : units) unit = kPieces[random() % std::size(kPieces)];
    return units;
}

TEST(Utf8FastPathTest, SameAsIconvOnRandomTexts) {
    // The fixed seed makes a failure repeat with the same inputs.
    std::mt19937 random(20261217);
    // With UTF-8 as the system code set, Widen and Narrow must give the same results as the direct
    // conversions.
    const TScopedCodeSet utf8("UTF-8");
    for (int round = 0; round < 200000; ++round) {
        const std::string bytes = RandomBytes(random);
        const TUnicodeString expectedWide = IconvUtf8ToUtf16(bytes);
        // ASSERT stops at the first mismatch and prints the input that caused it.
        ASSERT_EQ(Utf8ToUtf16(bytes), expectedWide) << testing::PrintToString(bytes);
        ASSERT_EQ(Widen(TAnsiString(bytes)), expectedWide) << testing::PrintToString(bytes);
        // The expected UTF-8 is iconv's encoding of the widened text, so broken bytes must be
        // replaced exactly as a round trip through UTF-16 would replace them.
        ASSERT_EQ(NarrowToUtf8(TAnsiString(bytes)), IconvUtf16ToUtf8(expectedWide)) << testing::PrintToString(bytes);

        const TUnicodeString units = RandomUnits(random);
        const std::string expectedNarrow = IconvUtf16ToUtf8(units);
        ASSERT_EQ(Utf16ToUtf8(units), expectedNarrow) << testing::PrintToString(units);
        ASSERT_EQ(Narrow(units).Bytes(), expectedNarrow) << testing::PrintToString(units);
    }
}

TEST(Utf8FastPathTest, NarrowToUtf8ConvertsFromAnotherCodeSet) {
    const TScopedCodeSet gbk("GBK");
    EXPECT_EQ(NarrowToUtf8(TAnsiString("\xB2\xD9\xD7\xF7 ok")), "\xE6\x93\x8D\xE4\xBD\x9C ok");  // "操作"
}

}  // namespace
}  // namespace quorvel
