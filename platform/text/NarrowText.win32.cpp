// The system code set is the ANSI code page, and conversions are the
// system's own: best fit and the code page's default character "?" on the
// way out, exactly as every other program on the desk converts.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/text/NarrowText.h"
#include "platform/text/SystemConversion.h"

namespace quorvel {
namespace {

// ASCII upper-casing; the cast to unsigned char keeps bytes above 0x7F from reaching toupper as
// negative values.
std::string UpperCase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

// The number after the prefix, when the rest is all digits: "CP1252" gives 1252, while "CP12A" and
// a bare "CP" give nothing.
std::optional<UINT> NumberAfter(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    UINT number = 0;
    const char* end = name.data() + name.size();
    auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

// The names that the rest of the program and its tests give code sets.
UINT CodePageOf(const std::string& name) {
    // Exactly the name that LocaleCodeSet gives, such as "CP1252", selects the current ANSI code
    // page through CP_ACP rather than by its number.
    if (name == LocaleCodeSet()) return CP_ACP;
    const std::string upper = UpperCase(name);
    if (upper == "UTF-8" || upper == "UTF8") return CP_UTF8;
    if (upper == "GBK") return 936;
    if (upper == "SHIFT_JIS") return 932;
    std::optional<UINT> number = NumberAfter(upper, "CP");
    if (!number) number = NumberAfter(upper, "WINDOWS-");
    // A number counts only when IsValidCodePage accepts it; any other name throws.
    if (number && IsValidCodePage(*number)) return *number;
    throw std::runtime_error("Unknown code set " + name);
}

bool IsUtf16(const std::string& name) { return name == kUtf16; }

std::u16string ToUtf16(std::string_view bytes, const std::string& from) {
    if (IsUtf16(from)) {
        // UTF-16 input is taken as native-order units; an odd last byte is dropped.
        std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
        return text;
    }
    const UINT codePage = CodePageOf(from);
    const int inLength = static_cast<int>(bytes.size());
    // The first call measures the result and the second fills it.
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), inLength, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), inLength, reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

std::string FromUtf16(const std::u16string& text, const std::string& to) {
    if (IsUtf16(to)) return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
    const UINT codePage = CodePageOf(to);
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int inLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, wide, inLength, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide, inLength, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::string LocaleCodeSet() {
    const UINT codePage = GetACP();
    // Code page 1252 gives "CP1252", which CodePageOf maps back to CP_ACP.
    return codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

std::string ConvertWithSystem(std::string_view bytes, const std::string& from, const std::string& to) {
    // Empty input returns at once, so the code-page functions never see a zero length.
    if (bytes.empty()) return {};
    // Every conversion goes through UTF-16, even between two names for the same code page.
    return FromUtf16(ToUtf16(bytes, from), to);
}

}  // namespace quorvel
