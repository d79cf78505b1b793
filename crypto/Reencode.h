#pragma once
// Narrow text decoded into UTF-16 and encoded back into the system code set:
// valid text comes back unchanged, invalid sequences as the conversion
// replaces them. Valid UTF-8 under a UTF-8 code set skips the conversion.

#include "platform/text/NarrowText.h"

namespace quorvel {

TAnsiString ReencodeInSystemCodeSet(TAnsiString text);

}  // namespace quorvel
