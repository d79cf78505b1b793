#pragma once
// File names as the narrow file calls take them (std::ifstream, fopen): UTF-8
// on Linux, the ANSI code page on Windows, where mingw's narrow calls read
// a std::string in it whatever code set the program's texts are in.

#include <string>
#include <string_view>

namespace quorvel {

std::u16string FileNameToUtf16(std::string_view Name);
// A character the file system's code set lacks becomes "?".
std::string FileNameFromUtf16(std::u16string_view Name);

}  // namespace quorvel
