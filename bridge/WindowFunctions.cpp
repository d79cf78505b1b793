/*
 * Each window function passes one TMainWindowActions member to OnMainWindow. OnMainWindow calls
 * that member through the pointer on the current main window.
 */
#include "bridge/WindowFunctions.h"

#include "bridge/MainWindowActions.h"

namespace quorvel {
namespace {

// With no main window the call is skipped; either way the page gets the empty value.
TScriptResult OnMainWindow(void (TMainWindowActions::*action)()) {
    if (TMainWindowActions* window = MainWindowActions()) (window->*action)();
    return TScriptResult::Empty();
}

}  // namespace

TScriptResult JsMoveFrm(const TScriptCall&) { return OnMainWindow(&TMainWindowActions::BeginMoveDrag); }
TScriptResult JsMinFrm(const TScriptCall&) { return OnMainWindow(&TMainWindowActions::Minimize); }
TScriptResult JsMaxFrm(const TScriptCall&) { return OnMainWindow(&TMainWindowActions::Maximize); }
// Closing only hides the window, and exiting goes through the tray menu's exit entry.
TScriptResult JsCloseFrm(const TScriptCall&) { return OnMainWindow(&TMainWindowActions::HideWindow); }
TScriptResult JsActiveFrm(const TScriptCall&) { return OnMainWindow(&TMainWindowActions::ActivateWindow); }
TScriptResult JsExitExe(const TScriptCall&) { return OnMainWindow(&TMainWindowActions::N1Click); }

}  // namespace quorvel
