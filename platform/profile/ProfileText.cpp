/*
 * Reads and edits settings text while keeping its bytes: the constructor picks the encoding (UTF-8
 * when the bytes start with the UTF-8 mark, else the narrow code page through Narrow and Widen),
 * Parse splits FBytes into lines with byte offsets and decoded text, and Locate finds a section
 * and key by folded name. Assign edits FBytes at those offsets and parses again, so FLines always
 * describes the current bytes.
 */
#include "platform/profile/ProfileText.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/profile/CaseFolding.h"

namespace quorvel {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::u16string_view kBlanks = u" \t\r\v\f";

std::u16string_view Trim(std::u16string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::u16string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Simple Unicode case folding, as the system's case-insensitive compare
// does, whatever the process locale.
char16_t Fold(char16_t unit) {
    // ASCII folds without the system table; only A to Z change.
    if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    return LowerCaseOf(unit);
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    // Names of different lengths never match; each pair of units is compared after folding, so
    // "Key" matches "kEY".
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// The section's name when the (trimmed) line is a section header.
std::optional<std::u16string_view> HeaderName(std::u16string_view line) {
    if (line.empty() || line.front() != u'[') return std::nullopt;
    std::size_t close = line.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    // Anything after the first "]" is ignored: "[ a ] x" gives close 4 and the name "a".
    return Trim(line.substr(1, close - 1));
}

bool IsComment(std::u16string_view line) { return !line.empty() && line.front() == u';'; }

std::u16string_view Unquote(std::u16string_view value) {
    // Quotes go only when both ends match: 'a b' gives a b, while 'a b" stays whole.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool IsAscii(auto text) {
    return std::ranges::all_of(text, [](auto unit) { return static_cast<std::uint32_t>(unit) < 0x80; });
}

bool HasLineBreakOrNul(std::u16string_view text) {
    // The explicit length 3 keeps the NUL in the set; the literal alone would end before it.
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != text.npos;
}

}  // namespace

TProfileText::TProfileText(std::string bytes) : FBytes(std::move(bytes)) {
    FUtf8WithMark = FBytes.starts_with(kUtf8Mark);
    std::string ascii;
    // Whether the narrow code page maps each of the 128 ASCII bytes to itself; only then may
    // Encode and Decode copy ASCII text unit for unit.
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    FAsciiAsIs = FUtf8WithMark || Widen(TAnsiString(ascii)) == TUnicodeString(ascii.begin(), ascii.end());
    Parse();
}

void TProfileText::Parse() {
    FLines.clear();
    std::size_t begin = FUtf8WithMark ? kUtf8Mark.size() : 0;
    while (begin < FBytes.size()) {
        std::size_t feed = FBytes.find('\n', begin);
        std::size_t next = feed == std::string::npos ? FBytes.size() : feed + 1;
        std::size_t end = feed == std::string::npos ? FBytes.size() : feed;
        // A "\r" is dropped only before a "\n": "k=v\r\n" at 0 gives End 3 and NextBegin 5; a last
        // line without a feed keeps all its bytes.
        if (feed != std::string::npos && end > begin && FBytes[end - 1] == '\r') --end;
        FLines.push_back({begin, end, next, Decode(std::string_view(FBytes).substr(begin, end - begin))});
        begin = next;
    }
}

std::optional<TProfileText::TKeyLocation> TProfileText::Locate(std::u16string_view section,
                                                                std::u16string_view key) const {
    section = Trim(section);
    key = Trim(key);
    std::optional<TKeyLocation> found;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        std::u16string_view line = Trim(FLines[i].Text);
        if (std::optional<std::u16string_view> name = HeaderName(line)) {
            if (found) break;  // only the first section of a name counts
            if (SameName(*name, section)) found = TKeyLocation{i, std::nullopt};
            continue;
        }
        std::size_t equals = line.find(u'=');
        // Nothing counts before the wanted header, nor comments or lines without "="; InsertAfter
        // follows each key line of the section, so a new key lands after its last key, or after
        // the header when it has none.
        if (!found || IsComment(line) || equals == line.npos) continue;
        found->InsertAfter = i;
        // The first matching key wins; later duplicates are never read or written.
        if (SameName(Trim(line.substr(0, equals)), key)) {
            found->KeyLine = i;
            break;
        }
    }
    return found;
}

std::optional<TUnicodeString> TProfileText::Find(std::u16string_view section, std::u16string_view key) const {
    // Names as the file's encoding can hold them, as a write stores them.
    std::optional<TKeyLocation> location = Locate(Decode(Encode(section)), Decode(Encode(key)));
    if (!location || !location->KeyLine) return std::nullopt;
    std::u16string_view line = FLines[*location->KeyLine].Text;
    // The value is everything after the first "=", trimmed, then unquoted: "k = 'a b' " gives "'a
    // b'", then a b.
    return TUnicodeString(Unquote(Trim(line.substr(line.find(u'=') + 1))));
}

void TProfileText::Assign(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    std::string sectionBytes = Encode(section);
    std::string keyBytes = Encode(key);
    std::string valueBytes = Encode(value);
    // Check what the file would hold: narrowing may turn a character into
    // one of the format's own.
    TUnicodeString storedSection = Decode(sectionBytes);
    TUnicodeString storedKey = Decode(keyBytes);
    if (HasLineBreakOrNul(storedSection) || HasLineBreakOrNul(storedKey) || HasLineBreakOrNul(Decode(valueBytes)))
        throw std::invalid_argument("a section, key or value cannot hold a line break or a NUL character");
    if (storedSection.find(u']') != storedSection.npos)
        throw std::invalid_argument("a section name cannot hold \"]\"");
    std::u16string_view trimmedKey = Trim(storedKey);
    if (trimmedKey.find(u'=') != trimmedKey.npos || trimmedKey.starts_with(u';') || trimmedKey.starts_with(u'['))
        throw std::invalid_argument("a key cannot hold \"=\" or start with \";\" or \"[\"");

    // Looking up the stored forms makes the lookup match what Find and a later write will see.
    std::optional<TKeyLocation> location = Locate(storedSection, storedKey);
    std::string keyLine = keyBytes + "=" + valueBytes + LineEnding();
    if (location && location->KeyLine) {
        // Keep the line up to the value: indentation, the key's spelling,
        // the blanks around "=".
        const TLine& line = FLines[*location->KeyLine];
        std::size_t equals = FBytes.find('=', line.Begin);
        // The value starts after the blanks following "="; the min keeps it inside the line: "k=
        // \r\n" at 0 has End 4, the search stops at the feed, 5, so valueBegin is 4 and the ending
        // stays.
        std::size_t valueBegin = std::min(FBytes.find_first_not_of(" \t\r\v\f", equals + 1), line.End);
        // Old quotes lie in the replaced range; the new value goes in unquoted.
        FBytes.replace(valueBegin, line.End - valueBegin, valueBytes);
    } else if (location) {
        const TLine& after = FLines[location->InsertAfter];
        // When the section's last line ends the file without a line ending, one is written first.
        FBytes.insert(after.NextBegin, MissingEnding(after) + keyLine);
    } else {
        if (!FLines.empty()) FBytes += MissingEnding(FLines.back());
        FBytes += "[" + sectionBytes + "]" + LineEnding() + keyLine;
    }
    // The edit shifted the offsets, so the lines are rebuilt.
    Parse();
}

std::string TProfileText::Encode(std::u16string_view text) const {
    if (FAsciiAsIs && IsAscii(text)) return std::string(text.begin(), text.end());
    return FUtf8WithMark ? Utf16ToUtf8(text) : Narrow(text).Bytes();
}

TUnicodeString TProfileText::Decode(std::string_view bytes) const {
    if (FAsciiAsIs && IsAscii(bytes)) return TUnicodeString(bytes.begin(), bytes.end());
    return FUtf8WithMark ? Utf8ToUtf16(bytes) : Widen(TAnsiString(bytes));
}

std::string TProfileText::LineEnding() const {
    // The first line with an ending sets the style: two bytes mean "\r\n", one "\n"; a file with
    // no ending at all gets "\n".
    for (const TLine& line : FLines)
        if (line.NextBegin != line.End) return line.NextBegin - line.End == 2 ? "\r\n" : "\n";
    return "\n";
}

std::string TProfileText::MissingEnding(const TLine& line) const {
    return line.NextBegin == line.End ? LineEnding() : "";
}

}  // namespace quorvel
