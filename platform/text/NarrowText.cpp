#include "platform/text/NarrowText.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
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

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

std::mutex gCodeSetLock;
std::string gCodeSetOverride;
// Whether gCodeSetOverride is set, readable without the lock: most
// processes never set it, and every conversion asks.
std::atomic<bool> gCodeSetOverridden{false};

bool IsUtf16(const std::string& codeSet) { return codeSet.rfind("UTF-16", 0) == 0; }

}  // namespace

std::string LocaleCodeSet() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return "UTF-8";
    std::string codeSet = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (codeSet.empty() || codeSet == "ANSI_X3.4-1968" || codeSet == "ASCII") return "UTF-8";
    return codeSet;
}

namespace {

// One open iconv descriptor per direction and thread: opening one costs far
// more than a short conversion.
class TConverter {
public:
    TConverter(const std::string& from, const std::string& to)
        : FFromUtf16(IsUtf16(from)),
          FReplacement(IsUtf16(to) ? std::string("?\0", 2) : std::string("?")) {
        std::string target = IsUtf16(to) ? to : to + "//TRANSLIT";
        FHandle = iconv_open(target.c_str(), from.c_str());
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("Unknown code set conversion " + from + " -> " + to);
        if (IsUtf16(to) && std::endian::native == std::endian::big) FReplacement = std::string("\0?", 2);
    }
    ~TConverter() { iconv_close(FHandle); }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    std::string Convert(std::string_view input) {
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        std::string output;
        output.resize(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        std::size_t used = 0;
        while (inLeft > 0) {
            char* out = output.data() + used;
            std::size_t outLeft = output.size() - used;
            std::size_t result = iconv(FHandle, &in, &inLeft, &out, &outLeft);
            used = output.size() - outLeft;
            if (result != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                output.resize(output.size() * 2);
            } else if (errno == EILSEQ || errno == EINVAL) {
                // Invalid or unmappable input: one replacement, skip one unit;
                // an incomplete sequence at the end is one unit as a whole.
                std::size_t skip = errno == EINVAL ? inLeft : std::min(inLeft, SkipLength(in, inLeft));
                in += skip;
                inLeft -= skip;
                output.resize(std::max(output.size(), used + FReplacement.size() + 16));
                output.replace(used, FReplacement.size(), FReplacement);
                used += FReplacement.size();
            } else {
                break;
            }
        }
        output.resize(used);
        return output;
    }

private:
    std::size_t SkipLength(const char* in, std::size_t left) const {
        if (!FFromUtf16) return 1;
        if (left < 4) return 2;
        char16_t first, second;
        std::memcpy(&first, in, 2);
        std::memcpy(&second, in + 2, 2);
        bool pair = first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF;
        return pair ? 4 : 2;
    }

    iconv_t FHandle;
    bool FFromUtf16;
    std::string FReplacement;
};

std::string Convert(std::string_view bytes, const std::string& from, const std::string& to) {
    if (bytes.empty()) return {};
    thread_local std::map<std::pair<std::string, std::string>, TConverter> converters;
    auto found = converters.find({from, to});
    if (found == converters.end())
        found = converters.try_emplace({from, to}, from, to).first;
    return found->second.Convert(bytes);
}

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
    return Convert(bytes, from, to);
}

TAnsiString Narrow(std::u16string_view text) {
    const std::string codeSet = SystemCodeSet();
    if (IsUtf8(codeSet)) return TAnsiString(Utf16ToUtf8(text));
    return TAnsiString(Convert(AsBytes(text), kUtf16, codeSet));
}

TUnicodeString Widen(const TAnsiString& text) {
    const std::string codeSet = SystemCodeSet();
    if (IsUtf8(codeSet)) return Utf8ToUtf16(text.Bytes());
    return FromBytes(Convert(text.Bytes(), codeSet, kUtf16));
}

TUnicodeString ThroughCodeSet(std::u16string_view text) { return Widen(Narrow(text)); }

std::string NarrowToUtf8(TAnsiString text) {
    // Well-formed text in a UTF-8 code set is its own UTF-8.
    if (IsUtf8(SystemCodeSet()) && IsWellFormedUtf8(text.Bytes())) return std::move(text.Bytes());
    return Utf16ToUtf8(Widen(text));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    if (std::string out; EncodeWellFormedUtf16(text, out)) return out;
    return Convert(AsBytes(text), kUtf16, "UTF-8");
}

TUnicodeString Utf8ToUtf16(std::string_view text) {
    if (TUnicodeString out; DecodeWellFormedUtf8(text, out)) return out;
    return FromBytes(Convert(text, "UTF-8", kUtf16));
}

}  // namespace quorvel
