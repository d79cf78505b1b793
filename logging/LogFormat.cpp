/*
 * Formats log text. ThreadSafeFormat passes a UTF-16 pattern and its arguments to libfmt's
 * vformat. ThreadSafeFormatDateTime decodes the date once, then scans the pattern left to right.
 * Each recognised token is written as zero-padded digits through AppendDigits, and every other
 * character is copied unchanged.
 */
#include "logging/LogFormat.h"

#include <array>

namespace quorvel {
namespace {

// Fills a 12-slot buffer from its end, then pads with zeros up to Width. For example, Value 7 with
// Width 3 gives "007". It never cuts digits, so 12345 with Width 2 stays "12345".
void AppendDigits(TUnicodeString& Out, int Value, int Width) {
    std::array<char16_t, 12> digits{};
    std::size_t count = 0;
    do {
        digits[digits.size() - ++count] = static_cast<char16_t>(u'0' + Value % 10);
        Value /= 10;
    } while (Value > 0 && count < digits.size());
    while (count < static_cast<std::size_t>(Width) && count < digits.size()) digits[digits.size() - ++count] = u'0';
    Out.append(digits.data() + digits.size() - count, count);
}

// Case-insensitive test for Token at the start of Text.
bool StartsWith(std::u16string_view Text, std::u16string_view Token) {
    if (Text.size() < Token.size()) return false;
    for (std::size_t i = 0; i < Token.size(); ++i) {
        char16_t c = Text[i];
        // Only ASCII letters are folded, so Token must be passed in upper case.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != Token[i]) return false;
    }
    return true;
}

}  // namespace

TUnicodeString ThreadSafeFormat(std::u16string_view Fmt, TFormatArgs Args) {
    return fmt::vformat(fmt::basic_string_view<char16_t>(Fmt.data(), Fmt.size()), Args);
}

TUnicodeString ThreadSafeFormatDateTime(std::u16string_view Pattern, TDateTime DateTime) {
    TUnicodeString Out;
    if (Pattern.empty()) Pattern = u"YYYY-MM-DD HH:NN:SS";
    const TDateTimeParts parts = DecodeDateTime(DateTime);
    while (!Pattern.empty()) {
        // The letter picks the token to try, so a literal costs one test.
        std::u16string_view token;
        int value = 0;
        // Setting bit 0x20 maps both 'Y' and 'y' to 'y', and likewise for each token letter.
        switch (Pattern.front() | 0x20) {  // lower case for letters
            case u'y':
                // "YYY" matches YY and then leaves a literal "Y", so 2024 becomes "24Y".
                token = StartsWith(Pattern, u"YYYY") ? u"YYYY" : u"YY";
                value = token.size() == 4 ? parts.Year : parts.Year % 100;
                break;
            case u'm': token = u"MM", value = parts.Month; break;
            case u'd': token = u"DD", value = parts.Day; break;
            case u'h': token = u"HH", value = parts.Hour; break;
            case u'n': token = u"NN", value = parts.Minute; break;
            case u's': token = u"SS", value = parts.Second; break;
            case u'z': token = u"ZZZ", value = parts.Millisecond; break;
            default: break;
        }
        // A letter without its full token, such as a single "M", is copied as is.
        if (token.empty() || !StartsWith(Pattern, token)) {
            Out += Pattern.front();
            Pattern.remove_prefix(1);
            continue;
        }
        AppendDigits(Out, value, static_cast<int>(token.size()));
        Pattern.remove_prefix(token.size());
    }
    return Out;
}

}  // namespace quorvel
