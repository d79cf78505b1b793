/*
 * Prints each page's console messages to standard error as their level, text and source location.
 * ForwardPageConsoleToStandardError hooks page creation, and every page created afterwards gets
 * its own console handler.
 */
#include "platform/webview/extension/PageConsole.gtk.h"

#include <cstdio>

namespace quorvel {
namespace {

// WebKitGTK 4.1 marks the console signal deprecated (since 2.40) without an
// alternative for extensions; the 6.0 API keeps it undeprecated.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
const char* LevelName(WebKitConsoleMessageLevel level) {
    switch (level) {
        case WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR: return "error";
        case WEBKIT_CONSOLE_MESSAGE_LEVEL_WARNING: return "warning";
        case WEBKIT_CONSOLE_MESSAGE_LEVEL_DEBUG: return "debug";
        case WEBKIT_CONSOLE_MESSAGE_LEVEL_INFO: return "info";
        // Any level not listed above, plain log included, prints as "log".
        default: return "log";
    }
}

void OnConsoleMessage(WebKitWebPage*, WebKitConsoleMessage* message, gpointer) {
    const char* source = webkit_console_message_get_source_id(message);
    // A message without a source id prints an empty file name, e.g. "console error: boom (:12)".
    std::fprintf(stderr, "console %s: %s (%s:%u)\n", LevelName(webkit_console_message_get_level(message)),
                 webkit_console_message_get_text(message), source ? source : "",
                 webkit_console_message_get_line(message));
}
G_GNUC_END_IGNORE_DEPRECATIONS

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    // No user data is passed, because the handler takes everything from the message.
    g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessage), nullptr);
}

}  // namespace

void ForwardPageConsoleToStandardError(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}

}  // namespace quorvel
