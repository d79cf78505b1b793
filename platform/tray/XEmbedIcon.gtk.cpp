// GtkStatusIcon is deprecated in GTK 3 but is the one XEmbed tray icon that
// reports a plain left click (the AppIndicator library has none).
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/tray/XEmbedIcon.gtk.h"

namespace quorvel {

TXEmbedIcon::TXEmbedIcon(const std::string& hint, GdkPixbuf* picture, TTrayAction onClick, TPopupMenu& menu)
    : FIcon(gtk_status_icon_new()), FOnClick(std::move(onClick)), FMenu(menu) {
    gtk_status_icon_set_visible(FIcon, FALSE);
    if (picture) gtk_status_icon_set_from_pixbuf(FIcon, picture);
    gtk_status_icon_set_tooltip_text(FIcon, hint.c_str());
    gtk_status_icon_set_title(FIcon, hint.c_str());
    g_signal_connect(FIcon, "button-press-event", G_CALLBACK(&TXEmbedIcon::OnButtonPress), this);
    g_signal_connect(FIcon, "button-release-event", G_CALLBACK(&TXEmbedIcon::OnButtonRelease), this);
    g_signal_connect(FIcon, "popup-menu", G_CALLBACK(&TXEmbedIcon::OnPopupMenu), this);
}

TXEmbedIcon::~TXEmbedIcon() {
    g_signal_handlers_disconnect_by_data(FIcon, this);
    gtk_status_icon_set_visible(FIcon, FALSE);
    g_object_unref(FIcon);
}

void TXEmbedIcon::SetVisible(bool visible) { gtk_status_icon_set_visible(FIcon, visible); }

// A click is a left press and release on the icon. The second press of a
// double click arrives with a double-press event after it; its release is
// not a click, so a double click acts once. A third quick press is a new
// click again.
gboolean TXEmbedIcon::OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto* icon = static_cast<TXEmbedIcon*>(self);
    if (event->type == GDK_BUTTON_PRESS) icon->FLeftPressed = true;
    if (event->type == GDK_2BUTTON_PRESS) icon->FLeftPressed = false;
    return TRUE;
}

gboolean TXEmbedIcon::OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* icon = static_cast<TXEmbedIcon*>(self);
    if (event->button != GDK_BUTTON_PRIMARY || !icon->FLeftPressed) return FALSE;
    icon->FLeftPressed = false;
    RunGuarded(icon->FOnClick);
    return TRUE;
}

void TXEmbedIcon::OnPopupMenu(GtkStatusIcon* icon, guint button, guint time, gpointer self) {
    static_cast<TXEmbedIcon*>(self)->FMenu.PopupAt(icon, button, time);
}

}  // namespace quorvel
