#include "bridge/ScriptFunctionTable.h"

#include "bridge/HostServiceFunctions.h"
#include "bridge/WindowFunctions.h"

namespace quorvel {

// The declared counts are the page's historical contract; the argument forms
// say what the engine converts before the call ("t" text, "i" integer).
// JsPrintReport's arguments are converted and then left unused.
const std::array<TScriptFunction, 19> ScriptFunctionTable = {{
    {"JsMoveFrm", 2, "", JsMoveFrm},
    {"JsMinFrm", 0, "", JsMinFrm},
    {"JsMaxFrm", 0, "", JsMaxFrm},
    {"JsPrintReport", 3, "tit", JsDoNothing},
    {"JsGetExeStr", 0, "", JsGetExeStr},
    {"JsReadIni", 2, "tt", JsReadIni, TScriptResult::rkText},
    {"JsWriteIni", 3, "ttt", JsWriteIni},
    {"JsLoginSaveAccWbid", 2, "", JsDoNothing},
    {"JsCloseFrm", 0, "", JsCloseFrm},
    {"JsEditXiaoShouReport", 0, "", JsDoNothing},
    {"JsEditJiaoBanReport", 0, "", JsDoNothing},
    {"JsGetFileName", 0, "", JsGetFileName},
    {"JsActiveFrm", 0, "", JsActiveFrm},
    {"JsGetFileBase64", 1, "", JsDoNothing},
    {"JsGetPrintNames", 0, "", JsDoNothing},
    {"JsWriteLog", 1, "t", JsWriteLog},
    {"JsGetComputerName", 0, "", JsGetComputerName},
    {"JsExitExe", 0, "", JsExitExe},
    {"JsGetHttpSend", 1, "t", JsGetHttpSend, TScriptResult::rkText},
}};

}  // namespace quorvel
