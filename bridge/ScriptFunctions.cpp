// Placeholder until the bridge is built.
#include "bridge/ScriptFunctions.h"

namespace quorvel {

void BindScriptFunctions() {}

}  // namespace quorvel
