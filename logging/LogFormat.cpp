#include "logging/LogFormat.h"

#include <array>

namespace quorvel {
namespace {

void AppendDigits(TUnicodeString& Out, int Value, int Width) {
    std::array<char16_t, 8> digits{};
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + Value % 10);
        Value /= 10;
    } while (Value > 0 && count < static_cast<int>(digits.size()));
    for (int pad = count; pad < Width; ++pad) Out += u'0';
    while (count > 0) Out += digits[--count];
}

// Case-insensitive test for Token at the start of Text.
bool StartsWith(std::u16string_view Text, std::u16string_view Token) {
    if (Text.size() < Token.size()) return false;
    for (std::size_t i = 0; i < Token.size(); ++i) {
        char16_t c = Text[i];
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
    if (Pattern.empty()) Pattern = u"YYYY-MM-DD HH:NN:SS";
    const TDateTimeParts parts = DecodeDateTime(DateTime);
    struct TToken {
        std::u16string_view Letters;
        int TDateTimeParts::*Field;
        int Width;
    };
    static constexpr TToken kTokens[] = {
        {u"YYYY", &TDateTimeParts::Year, 4},   {u"YY", &TDateTimeParts::Year, 2},
        {u"MM", &TDateTimeParts::Month, 2},    {u"DD", &TDateTimeParts::Day, 2},
        {u"HH", &TDateTimeParts::Hour, 2},     {u"NN", &TDateTimeParts::Minute, 2},
        {u"SS", &TDateTimeParts::Second, 2},   {u"ZZZ", &TDateTimeParts::Millisecond, 3},
    };
    TUnicodeString out;
    out.reserve(Pattern.size() + 4);
    while (!Pattern.empty()) {
        const TToken* match = nullptr;
        for (const TToken& token : kTokens) {
            if (StartsWith(Pattern, token.Letters)) {
                match = &token;
                break;
            }
        }
        if (match == nullptr) {
            out += Pattern.front();
            Pattern.remove_prefix(1);
            continue;
        }
        int value = parts.*(match->Field);
        if (match->Width == 2 && match->Field == &TDateTimeParts::Year) value %= 100;
        AppendDigits(out, value, match->Width);
        Pattern.remove_prefix(match->Letters.size());
    }
    return out;
}

}  // namespace quorvel
