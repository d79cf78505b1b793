#include "platform/webview/PageInspector.gtk.h"

namespace quorvel {
namespace {

gboolean Detach(gpointer inspector) {
    webkit_web_inspector_detach(WEBKIT_WEB_INSPECTOR(inspector));
    return G_SOURCE_REMOVE;
}

// WebKit opens the inspector inside the page's window when there is room,
// and offers no way to start it detached: detaching right after the attach
// gives it a window of its own and the page its whole window back. (Claiming
// the attach instead leaves the inspector nowhere.)
gboolean OpenInItsOwnWindow(WebKitWebInspector* inspector, gpointer) {
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, &Detach, g_object_ref(inspector), g_object_unref);
    return FALSE;
}

gboolean OnKeyPress(GtkWidget* view, GdkEventKey* event, gpointer) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool f12 = event->keyval == GDK_KEY_F12 && modifiers == 0;
    const bool ctrlShiftI = (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i) &&
                            modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    if (!f12 && !ctrlShiftI) return FALSE;
    webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(view)));
    return TRUE;
}

}  // namespace

void EnablePageInspector(WebKitWebView* view) {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(webkit_web_view_get_inspector(view), "attach", G_CALLBACK(OpenInItsOwnWindow), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
}

}  // namespace quorvel
