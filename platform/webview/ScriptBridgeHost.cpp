// Placeholder until the bridge is built.
#include "platform/webview/ScriptBridgeHost.h"

namespace quorvel {

bool ConfigureScriptBridge(WebKitWebContext*) { return true; }

}  // namespace quorvel
