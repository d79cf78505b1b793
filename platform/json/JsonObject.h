#pragma once
// A compact JSON object writer: members in the order they are put, no white
// space, strings escaped unit by unit so that the text is pure ASCII.
// Pages parse the file description this writes, and may compare it as text,
// so the escaping is fixed: "\/" for a solidus, lower-case "\u" escapes for
// controls and for every unit from 128 up (surrogate pairs as two escapes).

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class TJsonObject {
public:
    void PutS(std::u16string_view Name, std::u16string_view Value);
    void PutI(std::u16string_view Name, std::int64_t Value);
    // The object as compact JSON text.
    std::u16string AsJson() const;

private:
    void PutName(std::u16string_view Name);

    std::u16string FMembers;
};

// One string as a JSON string literal, quotation marks included.
std::u16string JsonQuote(std::u16string_view Text);

}  // namespace quorvel
