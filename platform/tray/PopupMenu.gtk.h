#pragma once
// The tray's menu as a GTK menu: what the XEmbed icon's right button opens,
// and what a StatusNotifierItem host without menu support asks us to open.

#include <gtk/gtk.h>

#include "platform/tray/TrayMenuItem.glib.h"

namespace quorvel {

class TPopupMenu {
public:
    TPopupMenu();
    ~TPopupMenu();
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    // The entry must outlive the menu.
    void Add(const TTrayMenuItem& entry);
    // Below the status icon, for the press of this button at this time.
    void PopupAt(GtkStatusIcon* icon, guint button, guint time);
    void PopupAtPointer();

private:
    static void OnActivate(GtkMenuItem*, gpointer entry);

    GtkWidget* FMenu;
};

}  // namespace quorvel
