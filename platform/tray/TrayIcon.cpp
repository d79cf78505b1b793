// GtkStatusIcon is deprecated in GTK 3 but is the one XEmbed tray icon that
// reports a plain left click (the AppIndicator protocol has none).
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/tray/TrayIcon.h"

#include <exception>

namespace quorvel {
namespace {

void RunGuarded(const TTrayIcon::TAction& action) {
    try {
        if (action) action();
    } catch (const std::exception& error) {
        g_warning("tray action failed: %s", error.what());
    }
}

}  // namespace

TTrayIcon::TTrayIcon(const std::string& hint, GList* icons, TAction onClick)
    : FIcon(gtk_status_icon_new()), FMenu(gtk_menu_new()), FOnClick(std::move(onClick)) {
    g_object_ref_sink(FMenu);
    if (icons) gtk_status_icon_set_from_pixbuf(FIcon, GDK_PIXBUF(icons->data));
    gtk_status_icon_set_tooltip_text(FIcon, hint.c_str());
    gtk_status_icon_set_title(FIcon, hint.c_str());
    g_signal_connect(FIcon, "button-press-event", G_CALLBACK(&TTrayIcon::OnButtonPress), this);
    g_signal_connect(FIcon, "button-release-event", G_CALLBACK(&TTrayIcon::OnButtonRelease), this);
    g_signal_connect(FIcon, "popup-menu", G_CALLBACK(&TTrayIcon::OnPopupMenu), this);
    gtk_status_icon_set_visible(FIcon, TRUE);
}

TTrayIcon::~TTrayIcon() {
    g_signal_handlers_disconnect_by_data(FIcon, this);
    gtk_status_icon_set_visible(FIcon, FALSE);
    g_object_unref(FIcon);
    gtk_widget_destroy(FMenu);
    g_object_unref(FMenu);
}

void TTrayIcon::AddMenuItem(const std::string& caption, TAction onClick) {
    GtkWidget* item = gtk_menu_item_new_with_label(caption.c_str());
    auto* action = new TAction(std::move(onClick));
    g_signal_connect_data(item, "activate", G_CALLBACK(&TTrayIcon::OnMenuItem), action,
                          [](gpointer data, GClosure*) { delete static_cast<TAction*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(FMenu), item);
    gtk_widget_show(item);
}

// A click is a left press and release on the icon. The second press of a
// double click arrives with a double-press event after it; its release is
// not a click, so a double click acts once. A third quick press is a new
// click again.
gboolean TTrayIcon::OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer tray) {
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto* self = static_cast<TTrayIcon*>(tray);
    if (event->type == GDK_BUTTON_PRESS) self->FLeftPressed = true;
    if (event->type == GDK_2BUTTON_PRESS) self->FLeftPressed = false;
    return TRUE;
}

gboolean TTrayIcon::OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer tray) {
    auto* self = static_cast<TTrayIcon*>(tray);
    if (event->button != GDK_BUTTON_PRIMARY || !self->FLeftPressed) return FALSE;
    self->FLeftPressed = false;
    RunGuarded(self->FOnClick);
    return TRUE;
}

void TTrayIcon::OnPopupMenu(GtkStatusIcon* icon, guint button, guint time, gpointer tray) {
    gtk_menu_popup(GTK_MENU(static_cast<TTrayIcon*>(tray)->FMenu), nullptr, nullptr, gtk_status_icon_position_menu,
                   icon, button, time);
}

void TTrayIcon::OnMenuItem(GtkMenuItem*, gpointer action) { RunGuarded(*static_cast<TAction*>(action)); }

}  // namespace quorvel
