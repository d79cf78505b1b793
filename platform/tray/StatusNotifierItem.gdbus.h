#pragma once
// The tray icon as a StatusNotifierItem on the session bus, shown by
// whichever host serves the desktop's org.kde.StatusNotifierWatcher.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/tray/DBusMenu.gdbus.h"
#include "platform/tray/DBusObject.gdbus.h"
#include "platform/tray/TrayMenuItem.glib.h"

namespace quorvel {

class TStatusNotifierItem {
public:
    struct TEvents {
        TTrayAction OnActivate;
        // For a host that does not read the menu itself.
        TTrayAction OnContextMenu;
        // A watcher with a host took the item (true), or not (false).
        std::function<void(bool)> OnHosted;
    };

    // Offers the item on the session bus and registers it with every watcher
    // that is or comes on the bus. icons: every size of the picture. The
    // entries are read when a host asks and must outlive the item.
    TStatusNotifierItem(const std::string& title, GList* icons, const TTrayMenuItems& entries, TEvents events);
    ~TStatusNotifierItem();
    TStatusNotifierItem(const TStatusNotifierItem&) = delete;
    TStatusNotifierItem& operator=(const TStatusNotifierItem&) = delete;

    // False without a session bus; then no watcher will ever take it.
    bool OnBus() const { return FObject && FObject->Exported(); }
    void MenuChanged();

private:
    static void OnWatcherAppeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);
    static void OnWatcherVanished(GDBusConnection* bus, const gchar* name, gpointer self);
    static void OnRegistered(GObject* bus, GAsyncResult* result, gpointer self);
    static void OnWatcherSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                const gchar* signal, GVariant* parameters, gpointer self);
    static void OnHostQueried(GObject* bus, GAsyncResult* result, gpointer self);
    static gboolean OnRetry(gpointer self);
    void Register();
    void QueryHost();
    void Call(const gchar* method, GDBusMethodInvocation* invocation);
    GVariant* Property(const gchar* name) const;
    void SetHosted(bool hosted);

    std::string FTitle;
    TEvents FEvents;
    GDBusConnection* FBus = nullptr;
    GVariant* FPixmaps;
    GCancellable* FCancellable;
    std::unique_ptr<TDBusObject> FObject;
    std::unique_ptr<TDBusMenu> FMenu;
    guint FWatch = 0;
    guint FHostSignals = 0;
    guint FRetry = 0;
    int FAttempts = 0;
    // Registered with the watcher that now owns its name.
    bool FRegistered = false;
};

}  // namespace quorvel
