#pragma once
// The text of a settings file in the private-profile format that existing
// Windows-written files rely on:
//   [section]      a header; the name is what stands before the first "]"
//   key=value      a key line; lines without "=" hold no key
//   ; text         a comment
// Names are compared without regard to case; white space around names and
// values does not count; the first of duplicate sections or keys wins; a
// value in one pair of matching quotes is read without them.
//
// The file's bytes are in the system code set, or UTF-8 when the file starts
// with a UTF-8 byte-order mark. An edit changes one line or adds lines and
// keeps every other byte, the mark and the line endings included.

#include "platform/text/NarrowText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class TProfileText {
public:
    explicit TProfileText(std::string bytes);

    // The key's value; nothing when the section or the key is missing.
    std::optional<TUnicodeString> Find(std::u16string_view section, std::u16string_view key) const;

    // Sets the key's value, adding the section and the key as needed.
    // Throws std::invalid_argument when the names or the value could not be
    // stored so that they read back as themselves.
    void Assign(std::u16string_view section, std::u16string_view key, std::u16string_view value);

    const std::string& Bytes() const noexcept { return FBytes; }

private:
    struct TLine {
        std::size_t Begin;       // first byte of the content
        std::size_t End;         // one past the content, before CR LF or LF
        std::size_t NextBegin;   // one past the line ending
        TUnicodeString Text;     // the content, decoded
    };
    struct TKeyLocation {
        std::size_t InsertAfter;  // line after which a new key goes
        std::optional<std::size_t> KeyLine;
    };

    void Parse();
    std::optional<TKeyLocation> Locate(std::u16string_view section, std::u16string_view key) const;
    std::string Encode(std::u16string_view text) const;
    TUnicodeString Decode(std::string_view bytes) const;
    std::string LineEnding() const;
    // The line ending to add before a line after this one: only the last
    // line of a file can lack one.
    std::string MissingEnding(const TLine& line) const;

    std::string FBytes;
    bool FUtf8WithMark = false;
    // ASCII bytes are the same characters in the file's encoding (not so
    // in every code set): ASCII text then skips the conversion.
    bool FAsciiAsIs = false;
    std::vector<TLine> FLines;
};

}  // namespace quorvel
