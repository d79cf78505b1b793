#pragma once
// The script functions that give the page services of the host: the
// settings file, the log, the computer name, a file chooser, the relay to
// the back-end server, and the functions kept only so the page may call them.

#include "platform/webview/ScriptCall.h"

namespace quorvel {

TScriptResult JsGetExeStr(const TScriptCall& Call);
TScriptResult JsReadIni(const TScriptCall& Call);
TScriptResult JsWriteIni(const TScriptCall& Call);
TScriptResult JsGetFileName(const TScriptCall& Call);
TScriptResult JsWriteLog(const TScriptCall& Call);
TScriptResult JsGetComputerName(const TScriptCall& Call);
TScriptResult JsGetHttpSend(const TScriptCall& Call);
// JsPrintReport and the functions that read nothing (JsLoginSaveAccWbid,
// JsEditXiaoShouReport, JsEditJiaoBanReport, JsGetFileBase64,
// JsGetPrintNames): they do nothing and give the empty value.
TScriptResult JsDoNothing(const TScriptCall& Call);

}  // namespace quorvel
