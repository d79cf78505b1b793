// gtk_menu_popup is deprecated, but it is the one call that places a menu
// without a triggering event (a D-Bus request has none) and that takes
// GtkStatusIcon's positioning function.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/tray/PopupMenu.gtk.h"

namespace quorvel {

TPopupMenu::TPopupMenu() : FMenu(gtk_menu_new()) { g_object_ref_sink(FMenu); }

TPopupMenu::~TPopupMenu() {
    gtk_widget_destroy(FMenu);
    g_object_unref(FMenu);
}

void TPopupMenu::Add(const TTrayMenuItem& entry) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.Caption.c_str());
    g_signal_connect(item, "activate", G_CALLBACK(&TPopupMenu::OnActivate), const_cast<TTrayMenuItem*>(&entry));
    gtk_menu_shell_append(GTK_MENU_SHELL(FMenu), item);
    gtk_widget_show(item);
}

void TPopupMenu::PopupAt(GtkStatusIcon* icon, guint button, guint time) {
    gtk_menu_popup(GTK_MENU(FMenu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void TPopupMenu::PopupAtPointer() {
    gtk_menu_popup(GTK_MENU(FMenu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
}

void TPopupMenu::OnActivate(GtkMenuItem*, gpointer entry) { RunGuarded(static_cast<TTrayMenuItem*>(entry)->OnClick); }

}  // namespace quorvel
