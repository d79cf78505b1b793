#pragma once
// One instance per user login. The first start creates a named 128-byte
// block whose first four bytes name its main window; a later start sends
// that window a message and ends.

#include <cstdint>
#include <string>

#include "platform/instance/WindowChannel.h"
#include "platform/text/NarrowText.h"

namespace quorvel {

// How long a later start waits for the running instance to handle its
// message.
inline constexpr int HandOverTimeoutMs = 5000;

enum class TGuardOutcome {
    goFirstInstance,  // this process holds the block with full access
    goLaterInstance,  // the running instance has had the message (a zero or stale handle fails quietly)
    goNoAnswer,       // the running instance did not handle the message in time
    goRefused,        // no safe block could be had
};

struct TGuardResult {
    TGuardOutcome Outcome = TGuardOutcome::goRefused;
    std::string Problem;  // for goNoAnswer and goRefused: what the user is told
};

// Takes the block for the first instance, or sends Msg to the window named
// in it.
TGuardResult OpenInstanceGuard(const TUnicodeString& Name, std::uint32_t Msg);

// The first instance's main window, written into the block.
void WriteGuardWindowHandle(TWindowHandle handle);

// In the first instance: makes the block again when it has been deleted or
// replaced since it was taken, with the window's handle in it. True when it
// did. A later start that comes in between finds this instance's lost block
// and hands over to it.
bool RenewInstanceGuard();

// Releases the block at once, so that a new start becomes the first instance.
void CloseInstanceGuard();

}  // namespace quorvel
