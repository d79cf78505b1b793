#pragma once
// Narrow text (bytes in the system code set) and UTF-16 text are distinct
// types, so a missing conversion is a compile error rather than mojibake.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// UTF-16 text, as the page and the settings file see it.
using TUnicodeString = std::u16string;

// Length-counted bytes in the system code set; 0x00 is an ordinary byte.
class TAnsiString {
public:
    TAnsiString() = default;
    explicit TAnsiString(std::string bytes) : FBytes(std::move(bytes)) {}
    explicit TAnsiString(std::string_view bytes) : FBytes(bytes) {}
    explicit TAnsiString(const char* bytes) : FBytes(bytes) {}

    const std::string& Bytes() const noexcept { return FBytes; }
    std::string& Bytes() noexcept { return FBytes; }
    std::size_t Length() const noexcept { return FBytes.size(); }
    bool IsEmpty() const noexcept { return FBytes.empty(); }

    friend bool operator==(const TAnsiString&, const TAnsiString&) = default;

private:
    std::string FBytes;
};

// The system code set: that of the process locale's environment; the plain
// C/POSIX locale counts as UTF-8 so that a desk started without a locale
// loses nothing.
std::string SystemCodeSet();

// The code set of the environment's locale, read afresh (SystemCodeSet
// reads it once).
std::string LocaleCodeSet();

// Replaces the system code set for the whole process (tests, tools);
// an empty name goes back to the locale's.
void SetSystemCodeSet(std::string codeSet);

// UTF-16 to the system code set: best-fit where the code set has one,
// else "?"; lone surrogates become "?".
TAnsiString Narrow(std::u16string_view text);

// The system code set to UTF-16; a byte sequence that is not valid in the
// code set becomes "?".
TUnicodeString Widen(const TAnsiString& text);

// Utf16ToUtf8(Widen(text)), without the detour when it can be skipped.
std::string NarrowToUtf8(TAnsiString text);

// Narrowing followed by widening: what survives a trip through the system
// code set.
TUnicodeString ThroughCodeSet(std::u16string_view text);

std::string Utf16ToUtf8(std::u16string_view text);
TUnicodeString Utf8ToUtf16(std::string_view text);

// Conversion between two named code sets with the replacement rules above.
std::string ConvertCodeSet(std::string_view bytes, const std::string& from, const std::string& to);

// Sets the system code set for one scope and puts the previous one back.
class TScopedCodeSet {
public:
    explicit TScopedCodeSet(std::string codeSet);
    ~TScopedCodeSet();
    TScopedCodeSet(const TScopedCodeSet&) = delete;
    TScopedCodeSet& operator=(const TScopedCodeSet&) = delete;

private:
    std::string FPrevious;
};

}  // namespace quorvel
