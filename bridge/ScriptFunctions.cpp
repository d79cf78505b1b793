#include "bridge/ScriptFunctions.h"

#include "bridge/ScriptFunctionTable.h"
#include "logging/ULogger.h"
#include "platform/webview/ScriptFunctionBinding.h"

namespace quorvel {

void BindScriptFunctions() {
    ReportScriptErrors([](const std::string& message) {
        try {
            WriteLogLine(TAnsiString(message), ltError);
        } catch (...) {
            // A log that cannot be written must not cost the page its answer.
        }
    });
    for (const TScriptFunction& function : ScriptFunctionTable) BindFunction(function);
}

}  // namespace quorvel
