#include "bridge/ScriptFunctions.h"

#include "bridge/ScriptFunctionTable.h"
#include "platform/webview/ScriptFunctionBinding.h"

namespace quorvel {

void BindScriptFunctions() {
    for (const TScriptFunction& function : ScriptFunctionTable) BindFunction(function);
}

}  // namespace quorvel
