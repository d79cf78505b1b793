#include "logging/ConsoleColor.h"

namespace quorvel {
namespace {

// Windows orders the colour bits blue, green, red; ANSI red, green, blue.
int AnsiColorIndex(std::uint32_t Nibble) {
    return ((Nibble & 4) ? 1 : 0) | ((Nibble & 2) ? 2 : 0) | ((Nibble & 1) ? 4 : 0);
}

int AnsiCode(std::uint32_t Nibble, int NormalBase, int BrightBase) {
    return ((Nibble & 8) ? BrightBase : NormalBase) + AnsiColorIndex(Nibble);
}

}  // namespace

std::string AnsiColorSequence(std::uint32_t Attribute) {
    std::string sequence = "\x1b[" + std::to_string(AnsiCode(Attribute & 0x0F, 30, 90));
    // A black background is the console's default; the terminal keeps its own.
    if (const std::uint32_t background = (Attribute >> 4) & 0x0F; background != 0)
        sequence += ";" + std::to_string(AnsiCode(background, 40, 100));
    return sequence + "m";
}

}  // namespace quorvel
