#pragma once
// How the bridge offers its functions to the page, free of WebKit types: the
// engine's side of binding a script function.

#include "platform/webview/ScriptCall.h"

namespace quorvel {

// From now on the trusted page can call a global function of this name;
// every call runs the handler on the UI thread's main loop. The function's
// texts must outlive the process (a static table). UI thread only.
void BindFunction(const TScriptFunction& Function);

// Where the bridge hears of calls that could not be made (texts too large to
// carry); the reporter must not throw.
void ReportScriptErrors(TScriptErrorReporter Reporter);

}  // namespace quorvel
