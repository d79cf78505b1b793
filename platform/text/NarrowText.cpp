#include "platform/text/NarrowText.h"
#include "platform/text/SystemConversion.h"

#include <strings.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace quorvel {
namespace {

std::mutex gCodeSetLock;
std::string gCodeSetOverride;
// Whether gCodeSetOverride is set, readable without the lock: most
// processes never set it, and every conversion asks.
std::atomic<bool> gCodeSetOverridden{false};

std::string_view AsBytes(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

bool IsUtf8(const std::string& codeSet) {
    return strcasecmp(codeSet.c_str(), "UTF-8") == 0 || strcasecmp(codeSet.c_str(), "UTF8") == 0;
}

// Direct conversions between UTF-8 and UTF-16 for the common case: iconv
// costs several times as much on the short texts of log lines and script
// calls. Each gives up (false) on input that is not well-formed, which then
// takes the general path with its replacement rules.
bool EncodeWellFormedUtf16(std::u16string_view text, std::string& out) {
    out.resize(text.size() * 3);
    char* o = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs of ASCII, four units at a time.
        for (std::uint64_t units; i + 4 <= text.size(); i += 4, o += 4) {
            std::memcpy(&units, text.data() + i, sizeof units);
            if ((units & 0xFF80FF80FF80FF80u) != 0) break;
            for (int k = 0; k < 4; ++k) o[k] = static_cast<char>(text[i + k]);
        }
        if (i == text.size()) break;
        char32_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A pair takes two units and four bytes, within the size above.
            if (c > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The code point of the well-formed sequence at p, which is not ASCII, and
// p moved past it; kIllFormed when the sequence is not well-formed.
char32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
    char32_t c = *p;
    int extra;
    char32_t smallest;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1, smallest = 0x80, c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2, smallest = 0x800, c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3, smallest = 0x10000, c &= 0x07;
    } else {
        return kIllFormed;
    }
    if (end - p <= extra) return kIllFormed;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) return kIllFormed;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kIllFormed;
    p += extra + 1;
    return c;
}

// Bytes from p on that are ASCII, counted eight at a time.
std::size_t AsciiRun(const unsigned char* p, const unsigned char* end) {
    const auto size = static_cast<std::size_t>(end - p);
    std::size_t run = 0;
    for (std::uint64_t bytes8; size - run >= 8; run += 8) {
        std::memcpy(&bytes8, p + run, sizeof bytes8);
        if ((bytes8 & 0x8080808080808080u) != 0) break;
    }
    return run;
}

bool DecodeWellFormedUtf8(std::string_view bytes, TUnicodeString& out) {
    out.resize(bytes.size());
    char16_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        for (const auto* const run = p + AsciiRun(p, end); p < run;) *o++ = *p++;
        if (p == end) break;
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        const char32_t c = NextCodePoint(p, end);
        if (c == kIllFormed) return false;
        // Never more units than bytes: four bytes make at most two units.
        if (c >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(c);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

bool IsWellFormedUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        p += AsciiRun(p, end);
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
        } else if (NextCodePoint(p, end) == kIllFormed) {
            return false;
        }
    }
    return true;
}

TUnicodeString FromBytes(const std::string& bytes) {
    TUnicodeString text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

}  // namespace

std::string SystemCodeSet() {
    if (gCodeSetOverridden.load(std::memory_order_acquire)) {
        std::scoped_lock lock(gCodeSetLock);
        if (!gCodeSetOverride.empty()) return gCodeSetOverride;
    }
    static const std::string localeCodeSet = LocaleCodeSet();
    return localeCodeSet;
}

void SetSystemCodeSet(std::string codeSet) {
    std::scoped_lock lock(gCodeSetLock);
    gCodeSetOverride = std::move(codeSet);
    gCodeSetOverridden.store(!gCodeSetOverride.empty(), std::memory_order_release);
}

TScopedCodeSet::TScopedCodeSet(std::string codeSet) {
    std::scoped_lock lock(gCodeSetLock);
    FPrevious = std::exchange(gCodeSetOverride, std::move(codeSet));
    gCodeSetOverridden.store(!gCodeSetOverride.empty(), std::memory_order_release);
}

TScopedCodeSet::~TScopedCodeSet() { SetSystemCodeSet(std::move(FPrevious)); }

std::string ConvertCodeSet(std::string_view bytes, const std::string& from, const std::string& to) {
    return ConvertWithSystem(bytes, from, to);
}

TAnsiString Narrow(std::u16string_view text) {
    const std::string codeSet = SystemCodeSet();
    if (IsUtf8(codeSet)) return TAnsiString(Utf16ToUtf8(text));
    return TAnsiString(ConvertWithSystem(AsBytes(text), kUtf16, codeSet));
}

TUnicodeString Widen(const TAnsiString& text) {
    const std::string codeSet = SystemCodeSet();
    if (IsUtf8(codeSet)) return Utf8ToUtf16(text.Bytes());
    return FromBytes(ConvertWithSystem(text.Bytes(), codeSet, kUtf16));
}

TUnicodeString ThroughCodeSet(std::u16string_view text) { return Widen(Narrow(text)); }

std::string NarrowToUtf8(TAnsiString text) {
    // Well-formed text in a UTF-8 code set is its own UTF-8.
    if (IsUtf8(SystemCodeSet()) && IsWellFormedUtf8(text.Bytes())) return std::move(text.Bytes());
    return Utf16ToUtf8(Widen(text));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    if (std::string out; EncodeWellFormedUtf16(text, out)) return out;
    return ConvertWithSystem(AsBytes(text), kUtf16, "UTF-8");
}

TUnicodeString Utf8ToUtf16(std::string_view text) {
    if (TUnicodeString out; DecodeWellFormedUtf8(text, out)) return out;
    return FromBytes(ConvertWithSystem(text, "UTF-8", kUtf16));
}

}  // namespace quorvel
