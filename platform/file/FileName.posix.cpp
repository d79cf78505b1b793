/*
 * File names are taken as UTF-8 here, so each direction is a single call to the narrow-text
 * converters.
 */
#include "platform/file/FileName.h"

#include "platform/text/NarrowText.h"

namespace quorvel {

std::u16string FileNameToUtf16(std::string_view Name) { return Utf8ToUtf16(Name); }

std::string FileNameFromUtf16(std::u16string_view Name) { return Utf16ToUtf8(Name); }

}  // namespace quorvel
