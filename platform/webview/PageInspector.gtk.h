#pragma once
// The inspector on the GTK back end's web view (see PageInspector.h).

#include <webkit2/webkit2.h>

namespace quorvel {

// "Inspect Element" in the context menu, F12 and Ctrl+Shift+I open the
// inspector in a window of its own.
void EnablePageInspector(WebKitWebView* view);

}  // namespace quorvel
