#pragma once
// The system's own conversion between two named code sets, with the
// replacement rules of NarrowText.h: iconv on Linux, the code-page
// functions on Windows.

#include <bit>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

std::string ConvertWithSystem(std::string_view bytes, const std::string& from, const std::string& to);

}  // namespace quorvel
