#pragma once
// The icon on an XEmbed tray (GtkStatusIcon): a left click acts, the right
// button opens the menu.

#include <gtk/gtk.h>

#include "platform/tray/PopupMenu.gtk.h"
#include "platform/tray/TrayMenuItem.glib.h"

namespace quorvel {

class TXEmbedIcon {
public:
    // Hidden until SetVisible. The menu must outlive the icon.
    TXEmbedIcon(const std::string& hint, GdkPixbuf* picture, TTrayAction onClick, TPopupMenu& menu);
    ~TXEmbedIcon();
    TXEmbedIcon(const TXEmbedIcon&) = delete;
    TXEmbedIcon& operator=(const TXEmbedIcon&) = delete;

    void SetVisible(bool visible);

private:
    static gboolean OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void OnPopupMenu(GtkStatusIcon* icon, guint button, guint time, gpointer self);

    GtkStatusIcon* FIcon;
    TTrayAction FOnClick;
    TPopupMenu& FMenu;
    bool FLeftPressed = false;
};

}  // namespace quorvel
