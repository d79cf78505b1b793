#pragma once
// UI-process side of the script bridge: where the program's web extension
// lives and how each new web process learns the private channel's address.

#include <webkit2/webkit2.h>

namespace quorvel {

// Points the context at the program's web extension (a fixed folder beside
// the executable) and hands every web process it starts the channel's
// address. False when the extension is missing or the channel cannot be
// made: the caller reports it and ends the program.
bool ConfigureScriptBridge(WebKitWebContext* context);

class TScriptCallListener;
// Tells listener when a page's call begins and ends; nullptr stops telling.
void ListenToScriptCalls(TScriptCallListener* listener);

}  // namespace quorvel
