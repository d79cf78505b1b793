#pragma once
// The nineteen script functions the page can call, in binding order.

#include <array>

#include "platform/webview/ScriptCall.h"

namespace quorvel {

extern const std::array<TScriptFunction, 19> ScriptFunctionTable;

}  // namespace quorvel
