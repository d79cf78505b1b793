#pragma once
// String cipher codec: narrow text to AES-ECB cipher text in MIME Base64 or
// hexadecimal form, and back. The key-block rules and the line breaks are
// part of the relay's wire format.

#include <cstdint>

#include "platform/text/NarrowText.h"

namespace quorvel {

enum TCipherKeySize : std::uint8_t { cks128, cks192, cks256 };

TAnsiString EncryptText(const TAnsiString& Data, const TAnsiString& Key, TCipherKeySize KeySize, bool AsBase64);
TAnsiString DecryptText(const TAnsiString& Data, const TAnsiString& Key, TCipherKeySize KeySize, bool FromBase64);

}  // namespace quorvel
