#pragma once
// The script functions that act on the main window. Each gives the page the
// empty value, whatever the window did; without a main window they do
// nothing.

#include "platform/webview/ScriptCall.h"

namespace quorvel {

TScriptResult JsMoveFrm(const TScriptCall& Call);
TScriptResult JsMinFrm(const TScriptCall& Call);
TScriptResult JsMaxFrm(const TScriptCall& Call);
TScriptResult JsCloseFrm(const TScriptCall& Call);
TScriptResult JsActiveFrm(const TScriptCall& Call);
// Returns to the page first; the program ends once the main loop has
// control again.
TScriptResult JsExitExe(const TScriptCall& Call);

}  // namespace quorvel
