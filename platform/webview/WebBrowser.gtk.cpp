/*
 * Creates and owns the GTK web view that fills a form, on a per-user web context. CreateView must
 * run first: it makes the context, asks for the sandbox, and configures the script bridge before
 * any web process starts. It then builds the view with its settings, puts a busy-page guard on it
 * and registers that guard as the script-call listener, and records mouse presses for move drags.
 * The other methods do nothing, or report no view, until a view exists. TImpl holds the references
 * and releases them in reverse order.
 */
#include "platform/webview/WebBrowser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/ui/FormNative.gtk.h"
#include "platform/webview/BusyPageGuard.gtk.h"
#include "platform/webview/PageInspector.gtk.h"
#include "platform/webview/PageInspector.h"
#include "platform/webview/ScriptBridgeHost.gtk.h"
#include "platform/webview/WebSandbox.h"

namespace quorvel {
namespace {

// Measured on the desk's hardware: without acceleration the view starts
// faster and the program needs a quarter less memory (see bench/shell).
constexpr WebKitHardwareAccelerationPolicy AccelerationPolicy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

// Cookies and cache persist per user, as in a browser.
WebKitWebContext* NewWebContext() {
    // Each program name gets its own data and cache folders under the user's folders.
    std::string data = std::string(g_get_user_data_dir()) + "/" + g_get_prgname();
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + g_get_prgname();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // The context keeps its own reference to the manager, so this one is released.
    g_object_unref(manager);
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    // Cookies are stored in an SQLite file in the data folder, so they survive restarts.
    webkit_cookie_manager_set_persistent_storage(cookies, (data + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return context;
}

// The page is remote content: its process runs in the sandbox wherever the
// system allows it.
void EnableSandboxWherePossible(WebKitWebContext* context, TWebSandboxProbe& probe,
                                const TWebBrowser::TNoSandboxReport& onNoSandbox) {
    // An empty optional means the sandbox is available; a reason means the page runs without it,
    // and only then is onNoSandbox told.
    std::optional<std::string> reason = probe.WhyNoSandbox();
    if (!reason)
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    else if (onNoSandbox)
        onNoSandbox(*reason);
}

}  // namespace

struct TWebBrowser::TImpl {
    explicit TImpl(TNoSandboxReport onNoSandbox) : OnNoSandbox(std::move(onNoSandbox)) {}
    ~TImpl();
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer impl);

    TNoSandboxReport OnNoSandbox;
    TWebSandboxProbe SandboxProbe;
    WebKitWebContext* Context = nullptr;
    WebKitWebView* View = nullptr;
    std::optional<TButtonPress> LastPress;
    std::unique_ptr<TBusyPageGuard> BusyGuard;
};

TWebBrowser::TImpl::~TImpl() {
    if (BusyGuard) {
        // The listener is unregistered before the guard is destroyed, so no call can reach a freed
        // guard.
        ListenToScriptCalls(nullptr);
        BusyGuard.reset();
    }
    if (View) {
        // Handlers connected with this TImpl as data are disconnected before the view's reference
        // is dropped, since the view may outlive it while the container holds it.
        g_signal_handlers_disconnect_by_data(View, this);
        g_object_unref(View);
    }
    if (Context) g_object_unref(Context);
}

TWebBrowser::TWebBrowser(TNoSandboxReport onNoSandbox) : FImpl(std::make_unique<TImpl>(std::move(onNoSandbox))) {}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::CreateView(TForm& parent, const char* userAgent) {
    TImpl& impl = *FImpl;
    impl.Context = NewWebContext();
    EnableSandboxWherePossible(impl.Context, impl.SandboxProbe, impl.OnNoSandbox);
    // Before any web process exists.
    if (!ConfigureScriptBridge(impl.Context)) throw EWebEngineError();
    impl.View = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(impl.Context));
    // Takes the floating reference, so the view stays alive after the container releases it, until
    // the destructor's unref.
    g_object_ref_sink(impl.View);
    WebKitSettings* settings = webkit_web_view_get_settings(impl.View);
    webkit_settings_set_user_agent(settings, userAgent);
    webkit_settings_set_hardware_acceleration_policy(settings, AccelerationPolicy);
    GdkRGBA white{1.0, 1.0, 1.0, 1.0};
    webkit_web_view_set_background_color(impl.View, &white);
    webkit_web_view_set_zoom_level(impl.View, 1.0);
    if (PageInspectorRequested()) EnablePageInspector(impl.View);
    // Ahead of the press recorded for a move drag: a dropped press is none.
    impl.BusyGuard = std::make_unique<TBusyPageGuard>(GTK_WIDGET(impl.View));
    // Script calls from now on mark the page busy through the guard.
    ListenToScriptCalls(impl.BusyGuard.get());
    g_signal_connect(impl.View, "button-press-event", G_CALLBACK(&TImpl::OnButtonPress), &impl);
    gtk_container_add(GTK_CONTAINER(TFormNative::Window(parent)), GTK_WIDGET(impl.View));
    gtk_widget_show(GTK_WIDGET(impl.View));
}

bool TWebBrowser::HasView() const noexcept { return FImpl->View; }

void TWebBrowser::LoadUrl(const TUnicodeString& address) {
    // The UTF-16 address is converted to UTF-8 for WebKit and loaded unchanged.
    if (FImpl->View) webkit_web_view_load_uri(FImpl->View, Utf16ToUtf8(address).c_str());
}

void TWebBrowser::SetFocus() {
    if (FImpl->View) gtk_widget_grab_focus(GTK_WIDGET(FImpl->View));
}

std::optional<TButtonPress> TWebBrowser::LastButtonPress() const { return FImpl->LastPress; }

gboolean TWebBrowser::TImpl::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer impl) {
    static_cast<TImpl*>(impl)->LastPress =
        TButtonPress{static_cast<int>(event->button), static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                     event->time};
    // FALSE lets the press go on to the page; the handler only records it.
    return FALSE;
}

}  // namespace quorvel
