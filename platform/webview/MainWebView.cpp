/*
 * Keeps the main web view pointer in one process-wide variable, returned exactly as last set;
 * nothing here holds a reference to it.
 */
#include "platform/webview/MainWebView.h"

namespace quorvel {
namespace {
WebKitWebView* gMainWebView = nullptr;
}

WebKitWebView* MainWebView() { return gMainWebView; }
void SetMainWebView(WebKitWebView* view) { gMainWebView = view; }

}  // namespace quorvel
