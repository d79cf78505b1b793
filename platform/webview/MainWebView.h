#pragma once
// The main window's web view, for the parts of the program that act on the
// page itself (reloading it after its process died, for example).

#include <webkit2/webkit2.h>

namespace quorvel {

// nullptr before the view exists and after it is gone.
WebKitWebView* MainWebView();
void SetMainWebView(WebKitWebView* view);

}  // namespace quorvel
