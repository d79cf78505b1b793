#pragma once
// Hexadecimal form of cipher bytes: two upper-case digits per byte, high
// nibble first.

#include "platform/text/NarrowText.h"

namespace quorvel {

TAnsiString BytesToHex(const TAnsiString& S);

// Length(S) div 2 bytes; pairs of digits (either case) are decoded in order
// until the first character that is not a digit, and the bytes after the
// last decoded pair stay 0x00. A last unpaired digit is ignored.
TAnsiString HexToBytes(const TAnsiString& S);

}  // namespace quorvel
