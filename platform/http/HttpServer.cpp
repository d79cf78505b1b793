/*
 * Decodes each "%" followed by two hex digits, of either case, into the byte they spell, and
 * copies every other character as it is. So "a%2Fb" gives "a/b", while "%zz", or a "%4" at the
 * very end, stays literal.
 */
#include "platform/http/HttpServer.h"

namespace quorvel {

std::string PercentDecoded(std::string_view Text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '%' && i + 2 < Text.size() && digit(Text[i + 1]) >= 0 && digit(Text[i + 2]) >= 0) {
            decoded += static_cast<char>(digit(Text[i + 1]) * 16 + digit(Text[i + 2]));
            i += 2;
        } else {
            decoded += Text[i];
        }
    }
    return decoded;
}

}  // namespace quorvel
