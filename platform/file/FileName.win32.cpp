/*
 * Converts file names between UTF-16 and the ANSI code page that the narrow file calls use on
 * Windows. Each direction takes two passes: one to measure the result, one to fill it.
 */
#include "platform/file/FileName.h"

#include <windows.h>

namespace quorvel {

std::u16string FileNameToUtf16(std::string_view Name) {
    if (Name.empty()) return u"";
    // With no output buffer, this call only counts the UTF-16 units needed, so the string is sized
    // exactly before the second call fills it.
    const int size = MultiByteToWideChar(CP_ACP, 0, Name.data(), static_cast<int>(Name.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, Name.data(), static_cast<int>(Name.size()), reinterpret_cast<wchar_t*>(wide.data()),
                        size);
    return wide;
}

std::string FileNameFromUtf16(std::u16string_view Name) {
    if (Name.empty()) return "";
    const auto* wide = reinterpret_cast<const wchar_t*>(Name.data());
    // No best fit: a look-alike would name another file.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(Name.size()), nullptr, 0,
                                         nullptr, nullptr);
    // This holds the measured size; the second call writes exactly that many bytes and no
    // terminator, since the length is passed in.
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(Name.size()), narrow.data(), size, nullptr,
                        nullptr);
    return narrow;
}

}  // namespace quorvel
