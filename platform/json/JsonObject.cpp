/*
 * Builds JSON text in UTF-16. JsonQuote escapes strings. TJsonObject appends comma-separated
 * "name":value members to FMembers in the order the Put calls are made, writing a duplicate name
 * twice, and AsJson wraps them in braces.
 */
#include "platform/json/JsonObject.h"

namespace quorvel {
namespace {

void AppendHexEscape(std::u16string& out, char16_t unit) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

std::u16string JsonQuote(std::u16string_view Text) {
    std::u16string out = u"\"";
    for (char16_t unit : Text) {
        switch (unit) {
            case u'"': out += u"\\\""; break;
            case u'\\': out += u"\\\\"; break;
            case u'/': out += u"\\/"; break;
            case u'\b': out += u"\\b"; break;
            case u'\t': out += u"\\t"; break;
            case u'\n': out += u"\\n"; break;
            case u'\f': out += u"\\f"; break;
            case u'\r': out += u"\\r"; break;
            default:
                if (unit < 32 || unit >= 128)
                    AppendHexEscape(out, unit);
                else
                    out += unit;
        }
    }
    out += u'"';
    return out;
}

void TJsonObject::PutName(std::u16string_view Name) {
    // A comma goes only before the second and later members.
    if (!FMembers.empty()) FMembers += u',';
    FMembers += JsonQuote(Name);
    FMembers += u':';
}

void TJsonObject::PutS(std::u16string_view Name, std::u16string_view Value) {
    PutName(Name);
    FMembers += JsonQuote(Value);
}

void TJsonObject::PutI(std::u16string_view Name, std::int64_t Value) {
    PutName(Name);
    // to_string yields ASCII digits, so each one widens unchanged: -42 becomes "-42".
    for (char digit : std::to_string(Value)) FMembers += static_cast<char16_t>(digit);
}

// An object with no members gives "{}".
std::u16string TJsonObject::AsJson() const { return u"{" + FMembers + u"}"; }

}  // namespace quorvel
