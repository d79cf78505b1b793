#pragma once
// The back-end server, filled from the settings at the window's first
// showing. An empty ServerIp switches the relay off. UI thread only.

#include "platform/text/NarrowText.h"

namespace quorvel {

extern TAnsiString ServerIp;
extern TAnsiString ServerPort;

}  // namespace quorvel
