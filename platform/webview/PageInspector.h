#pragma once
// WebKit's developer tools for the page developer, switched on only by
// QUORVEL_INSPECTOR=1 in the client's environment (never by a setting, so
// that a desk cannot turn them on by accident).

#include <webkit2/webkit2.h>

namespace quorvel {

bool PageInspectorRequested();

// "Inspect Element" in the context menu, F12 and Ctrl+Shift+I open the
// inspector in a window of its own.
void EnablePageInspector(WebKitWebView* view);

}  // namespace quorvel
