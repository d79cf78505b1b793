#pragma once
// The tray's menu offered over D-Bus as com.canonical.dbusmenu, for the
// StatusNotifierItem host to draw.

#include <gio/gio.h>

#include "platform/tray/DBusObject.gdbus.h"
#include "platform/tray/TrayMenuItem.glib.h"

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
    void Call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void GetLayout(GVariant* parameters, GDBusMethodInvocation* invocation);
    void GetGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation);
    void GetProperty(GVariant* parameters, GDBusMethodInvocation* invocation);
    void Event(GVariant* parameters, GDBusMethodInvocation* invocation);
    void EventGroup(GVariant* parameters, GDBusMethodInvocation* invocation);
    void AboutToShow(GVariant* parameters, GDBusMethodInvocation* invocation);
    void AboutToShowGroup(GVariant* parameters, GDBusMethodInvocation* invocation);
    bool Known(gint32 id) const;
    GVariant* Properties(gint32 id, const gchar* const* names) const;
    GVariant* Layout(gint32 id, gint32 depth, const gchar* const* names) const;
    const TTrayMenuItem* Entry(gint32 id) const;

    const TTrayMenuItems& FEntries;
    guint32 FRevision = 1;
    TDBusObject FObject;
};

}  // namespace quorvel
