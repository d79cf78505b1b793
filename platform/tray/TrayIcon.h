#pragma once
// The notification-area icon with its menu. Without a tray host the icon is
// simply not shown and the program runs on.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace quorvel {

class TTrayIcon {
public:
    using TAction = std::function<void()>;

    // Visible from creation on. icons: the first (largest), scaled by GTK.
    TTrayIcon(const std::string& hint, GList* icons, TAction onClick);
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // Adds an entry to the menu that the right button opens.
    void AddMenuItem(const std::string& caption, TAction onClick);

private:
    static gboolean OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer tray);
    static gboolean OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer tray);
    static void OnPopupMenu(GtkStatusIcon*, guint button, guint time, gpointer tray);
    static void OnMenuItem(GtkMenuItem* item, gpointer action);

    GtkStatusIcon* FIcon;
    GtkWidget* FMenu;
    TAction FOnClick;
    bool FLeftPressed = false;
};

}  // namespace quorvel
