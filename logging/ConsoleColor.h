#pragma once
// Console text attributes in the Windows notation (bits 0-3 foreground
// blue, green, red, intensity; bits 4-7 the same for the background), shown
// on a terminal as ANSI colour sequences.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The sequence that selects Attribute's low byte; higher bits are ignored,
// and a black background leaves the terminal's own.
std::string AnsiColorSequence(std::uint32_t Attribute);

// Back to the terminal's own colours, the counterpart of the console's
// default attribute 7.
inline constexpr std::string_view kAnsiColorReset = "\x1b[0m";

}  // namespace quorvel
