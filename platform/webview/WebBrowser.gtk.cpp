#include "platform/webview/WebBrowser.h"

#include <exception>
#include <string>

#include "logging/ULogger.h"
#include "platform/ui/FormNative.gtk.h"
#include "platform/webview/PageInspector.gtk.h"
#include "platform/webview/PageInspector.h"
#include "platform/webview/ScriptBridgeHost.h"

namespace quorvel {
namespace {

// Measured on the desk's hardware: without acceleration the view starts
// faster and the program needs a quarter less memory (see bench/shell).
constexpr WebKitHardwareAccelerationPolicy AccelerationPolicy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

// Cookies and cache persist per user, as in a browser.
WebKitWebContext* NewWebContext() {
    std::string data = std::string(g_get_user_data_dir()) + "/" + g_get_prgname();
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + g_get_prgname();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    webkit_cookie_manager_set_persistent_storage(cookies, (data + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return context;
}

// The page is remote content: its process runs in the sandbox wherever the
// system allows it.
void EnableSandboxWherePossible(WebKitWebContext* context, TWebSandboxProbe& probe) {
    std::optional<std::string> reason = probe.WhyNoSandbox();
    if (!reason) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
        return;
    }
    try {
        WriteLogLine(TAnsiString("The web page runs without WebKit's sandbox: " + *reason), ltWarning);
    } catch (const std::exception&) {
        // A log that cannot be written does not keep the window from opening.
    }
}

}  // namespace

TWebBrowser::~TWebBrowser() {
    if (FBusyGuard) {
        ListenToScriptCalls(nullptr);
        FBusyGuard.reset();
    }
    if (FView) {
        g_signal_handlers_disconnect_by_data(FView, this);
        g_object_unref(FView);
    }
    if (FContext) g_object_unref(FContext);
}

void TWebBrowser::CreateView(TForm& parent, const char* userAgent) {
    FContext = NewWebContext();
    EnableSandboxWherePossible(FContext, FSandboxProbe);
    // Before any web process exists.
    if (!ConfigureScriptBridge(FContext)) throw EWebEngineError();
    FView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(FContext));
    g_object_ref_sink(FView);
    WebKitSettings* settings = webkit_web_view_get_settings(FView);
    webkit_settings_set_user_agent(settings, userAgent);
    webkit_settings_set_hardware_acceleration_policy(settings, AccelerationPolicy);
    GdkRGBA white{1.0, 1.0, 1.0, 1.0};
    webkit_web_view_set_background_color(FView, &white);
    webkit_web_view_set_zoom_level(FView, 1.0);
    if (PageInspectorRequested()) EnablePageInspector(FView);
    // Ahead of the press recorded for a move drag: a dropped press is none.
    FBusyGuard = std::make_unique<TBusyPageGuard>(GTK_WIDGET(FView));
    ListenToScriptCalls(FBusyGuard.get());
    g_signal_connect(FView, "button-press-event", G_CALLBACK(&TWebBrowser::OnButtonPress), this);
    gtk_container_add(GTK_CONTAINER(TFormNative::Window(parent)), GTK_WIDGET(FView));
    gtk_widget_show(GTK_WIDGET(FView));
}

void TWebBrowser::LoadUrl(const TUnicodeString& address) {
    if (FView) webkit_web_view_load_uri(FView, Utf16ToUtf8(address).c_str());
}

void TWebBrowser::SetFocus() {
    if (FView) gtk_widget_grab_focus(GTK_WIDGET(FView));
}

gboolean TWebBrowser::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer browser) {
    static_cast<TWebBrowser*>(browser)->FLastPress =
        TButtonPress{static_cast<int>(event->button), static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                     event->time};
    return FALSE;
}

}  // namespace quorvel
