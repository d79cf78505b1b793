#pragma once
// The tray's menu offered over D-Bus as com.canonical.dbusmenu, for the
// StatusNotifierItem host to draw.

#include <gio/gio.h>

#include "platform/tray/TrayMenuItem.h"

namespace quorvel {

class TDBusMenu {
public:
    // Exports the menu at path on bus. The entries are read whenever a host
    // asks, so they must outlive the menu; call LayoutChanged after adding.
    TDBusMenu(GDBusConnection* bus, const char* path, const TTrayMenuItems& entries);
    ~TDBusMenu();
    TDBusMenu(const TDBusMenu&) = delete;
    TDBusMenu& operator=(const TDBusMenu&) = delete;

    void LayoutChanged();

private:
    static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                   const gchar* property, GError** error, gpointer self);
    void Call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    bool Known(gint32 id) const;
    GVariant* Properties(gint32 id, const gchar* const* names) const;
    GVariant* Layout(gint32 id, gint32 depth, const gchar* const* names) const;
    const TTrayMenuItem* Entry(gint32 id) const;

    GDBusConnection* FBus;
    std::string FPath;
    const TTrayMenuItems& FEntries;
    guint FRegistration = 0;
    guint32 FRevision = 1;
};

}  // namespace quorvel
