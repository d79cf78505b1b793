#pragma once
// The page's console messages on the client's standard error, for the page
// developer who runs the client with the inspector switched on.

#include <webkit2/webkit-web-extension.h>

namespace quorvel {

void ForwardPageConsoleToStandardError(WebKitWebExtension* extension);

}  // namespace quorvel
