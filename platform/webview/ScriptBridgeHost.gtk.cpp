/*
 * Sets up the UI-process side of the script bridge for WebKitGTK. One channel server serves the
 * whole process and is created on first use. Its socket path and token, together with the
 * inspector flag, go to each web process's extension as initialization data, and the server's
 * folder is opened to the web process sandbox. The listener, bindings and error reporter are
 * forwarded to the same server and are dropped without effect when it could not be made. A global
 * emission hook reloads this context's views whose web process ended by anything other than the
 * API.
 */
#include "platform/webview/ScriptBridgeHost.gtk.h"

#include <memory>

#include "platform/process/ExecutablePath.h"
#include "platform/webview/PageInspector.h"
#include "platform/webview/ScriptChannelProtocol.h"
#include "platform/webview/ScriptChannelServer.glib.h"
#include "platform/webview/ScriptFunctionBinding.h"

namespace quorvel {
namespace {

constexpr const char* kExtensionFolder = "webext";
constexpr const char* kExtensionFile = "libquorvel-webext.so";

// One channel for the whole process, made on first use; nullptr when the
// socket could not be made.
TScriptChannelServer* ChannelServer() {
    // A static local is initialized only once, so a failed creation stays nullptr for the rest of
    // the process and is never retried.
    static std::unique_ptr<TScriptChannelServer> server = []() -> std::unique_ptr<TScriptChannelServer> {
        try {
            return std::make_unique<TScriptChannelServer>();
        } catch (const EScriptChannelError&) {
            return nullptr;
        }
    }();
    return server.get();
}

gboolean ReloadView(gpointer view) {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
    return G_SOURCE_REMOVE;
}

// A crashed web process takes the page and its functions with it; reloading
// starts a new web process, whose extension binds the functions again.
gboolean ReloadAfterCrash(GSignalInvocationHint*, guint, const GValue* parameters, gpointer context) {
    // In an emission hook, parameters[0] is the emitting view and the following entries are the
    // signal's arguments.
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&parameters[0]));
    auto reason = static_cast<WebKitWebProcessTerminationReason>(g_value_get_enum(&parameters[1]));
    // Views of other contexts are left alone, as are processes ended through the API.
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && webkit_web_view_get_context(view) == context)
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &ReloadView, g_object_ref(view), g_object_unref);
    // Returning TRUE keeps the hook installed for later crashes.
    return TRUE;
}

}  // namespace

bool ConfigureScriptBridge(WebKitWebContext* context) {
    std::string folder = ExecutableFolder() + kExtensionFolder;
    TScriptChannelServer* server = ChannelServer();
    // Both checks come before anything on the context is changed, so a false result leaves the
    // context untouched.
    if (!server || !g_file_test((folder + "/" + kExtensionFile).c_str(), G_FILE_TEST_IS_REGULAR)) return false;

    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    // The "(ssb)" tuple carries the socket path, the token and the inspector flag, in that order.
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(ssb)", server->SocketPath().c_str(), server->Token().c_str(),
                               static_cast<gboolean>(PageInspectorRequested())));
    webkit_web_context_add_path_to_sandbox(context, server->Folder().c_str(), TRUE);

    // Referencing the class makes sure the web view type and its signals are registered before
    // g_signal_lookup.
    gpointer viewClass = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("web-process-terminated", WEBKIT_TYPE_WEB_VIEW), 0, &ReloadAfterCrash,
                               context, nullptr);
    g_type_class_unref(viewClass);
    return true;
}

void ListenToScriptCalls(TScriptCallListener* listener) {
    if (TScriptChannelServer* server = ChannelServer()) server->SetCallListener(listener);
}

void BindFunction(const TScriptFunction& Function) {
    if (TScriptChannelServer* server = ChannelServer()) server->Bind(Function);
}

void ReportScriptErrors(TScriptErrorReporter Reporter) {
    if (TScriptChannelServer* server = ChannelServer()) server->SetErrorReporter(std::move(Reporter));
}

}  // namespace quorvel
