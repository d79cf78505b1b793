/*
 * Converts between named code sets with iconv and reads the code set of the process locale.
 * ConvertWithSystem keeps one TConverter for each pair of names in each thread. Convert pushes the
 * whole input through iconv, doubling the output buffer whenever it fills. Where input is invalid,
 * unmappable or cut short, it writes one replacement and carries on after it. Targets other than
 * UTF-16 are opened with //TRANSLIT, so iconv may substitute a near character before one counts as
 * unmappable.
 */
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/text/NarrowText.h"
#include "platform/text/SystemConversion.h"

namespace quorvel {
namespace {

// A prefix test, so kUtf16 ("UTF-16LE" or "UTF-16BE") and a plain "UTF-16" all count as UTF-16.
bool IsUtf16(const std::string& codeSet) { return codeSet.rfind("UTF-16", 0) == 0; }

}  // namespace

std::string LocaleCodeSet() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return "UTF-8";
    std::string codeSet = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    // The C/POSIX locale reports ASCII under one of these names; it counts as UTF-8 so that no
    // character is lost.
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
        // Resets the shift state so that nothing from the previous call carries over.
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        std::string output;
        // A first guess that doubles on each E2BIG: 10 input bytes start with 36 output bytes.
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
                // Any other error ends the conversion with the bytes written so far.
                break;
            }
        }
        output.resize(used);
        return output;
    }

private:
    // The bytes to skip past one bad unit: one byte from a narrow code set. From UTF-16, read in
    // native order as kUtf16 is, a well-formed surrogate pair that could not be mapped is skipped
    // whole (four bytes), giving one "?" instead of two; anything else skips two bytes.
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

}  // namespace

std::string ConvertWithSystem(std::string_view bytes, const std::string& from, const std::string& to) {
    if (bytes.empty()) return {};
    // One map per thread, so no lock is needed; when the TConverter constructor throws,
    // try_emplace leaves no entry, and the next call tries to open it again.
    thread_local std::map<std::pair<std::string, std::string>, TConverter> converters;
    auto found = converters.find({from, to});
    if (found == converters.end())
        found = converters.try_emplace({from, to}, from, to).first;
    return found->second.Convert(bytes);
}

}  // namespace quorvel
