#pragma once
// One instance per user login. The first start creates a named 128-byte
// block whose first four bytes name its main window; a later start sends
// that window a message and ends.

#include <cstdint>

#include "platform/instance/WindowChannel.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

// True only in the first instance, which then holds the block with full
// access. A later instance sends Msg to the window named in the block (a
// zero or stale handle fails quietly) and gets false, as does every failure.
bool OpenInstanceGuard(const TUnicodeString& Name, std::uint32_t Msg);

// The first instance's main window, written once into the block.
void WriteGuardWindowHandle(TWindowHandle handle);

// Releases the block at once, so that a new start becomes the first instance.
void CloseInstanceGuard();

}  // namespace quorvel
