#pragma once
// The relay key: the secret the desk shares with the back-end. It lives in
// "relay.key" beside the executable (the page cannot read it there) and is
// never logged. UI thread only, like the server endpoint.

#include "platform/text/NarrowText.h"

namespace quorvel {

// The key, read on first use; empty when the file is missing, unreadable or
// empty, which leaves the relay unconfigured.
const TAnsiString& RelayKey();

// Replaces the key for the rest of the process (quorvel-tool's --key-file).
void SetRelayKey(TAnsiString Key);

}  // namespace quorvel
