// The tray icon as a StatusNotifierItem (freedesktop's protocol, with KDE's
// interface names), as KDE Plasma, XFCE, LXQt, Cinnamon and GNOME's
// AppIndicator extension show it.
//
// On the session bus:
// - We export org.kde.StatusNotifierItem at /StatusNotifierItem. Properties:
//   Id, Category ("ApplicationStatus"), Title, Status ("Active"), WindowId,
//   IconName (looked up in the icon theme) and IconPixmap (a(iiay): width,
//   height, pixels as ARGB32 in network byte order, for hosts without the
//   theme icon), the empty overlay and attention icons, ToolTip
//   (s icon name, a(iiay) pixmaps, s title, s text), ItemIsMenu (false: a
//   left click activates instead of opening the menu), Menu (the object path
//   of our com.canonical.dbusmenu, see DBusMenu.gdbus.cpp) and IconThemePath.
//   Methods, each with the pointer position: Activate(ii) for the left click,
//   ContextMenu(ii) from hosts that do not draw the menu themselves,
//   SecondaryActivate(ii) and Scroll(is), which we ignore.
// - The host side is org.kde.StatusNotifierWatcher at /StatusNotifierWatcher.
//   We call its RegisterStatusNotifierItem(s) with our unique bus name; the
//   watcher then reads the item at /StatusNotifierItem of that name, and hosts
//   learn of it from the watcher. A watcher forgets items when it ends, so we
//   watch its name and register again with every new owner. Some watchers
//   take the name before they export the object (status-notifier-watcher
//   0.3 answers UnknownObject then), so a refused registration is tried again
//   a few times.
// - A watcher may run without any host to draw its items; its property
//   IsStatusNotifierHostRegistered tells, and items are to fall back to the
//   XEmbed tray while it is false. We read it after registering and again on
//   the watcher's StatusNotifierHostRegistered, StatusNotifierHostUnregistered
//   and PropertiesChanged signals (watchers differ in which they send).
// The item counts as hosted from a successful registration with a watcher
// that has a host, until the watcher's name loses its owner or the host goes;
// the tray shows its XEmbed icon otherwise.
#include "platform/tray/StatusNotifierItem.gdbus.h"

#include <cstring>

#include "platform/tray/IconPixmaps.gdk.h"

namespace quorvel {
namespace {

constexpr const char* ItemPath = "/StatusNotifierItem";
constexpr const char* MenuPath = "/MenuBar";
constexpr const char* WatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* WatcherPath = "/StatusNotifierWatcher";
constexpr const char* ItemId = "quorvel";
constexpr const char* IconName = "quorvel";
constexpr int RegisterAttempts = 10;
constexpr guint RegisterRetryMs = 500;
constexpr const char* Introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GVariant* NoPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

TStatusNotifierItem::TStatusNotifierItem(const std::string& title, GList* icons, const TTrayMenuItems& entries,
                                         TEvents events)
    : FTitle(title),
      FEvents(std::move(events)),
      FPixmaps(g_variant_ref_sink(IconPixmaps(icons))),
      FCancellable(g_cancellable_new()) {
    GError* error = nullptr;
    FBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!FBus) {
        g_warning("no session bus for the tray icon: %s", error->message);
        g_error_free(error);
        return;
    }
    FObject = std::make_unique<TDBusObject>(
        FBus, ItemPath, Introspection,
        [this](const gchar* method, GVariant*, GDBusMethodInvocation* invocation) { Call(method, invocation); },
        [this](const gchar* name) { return Property(name); });
    if (!FObject->Exported()) return;
    FMenu = std::make_unique<TDBusMenu>(FBus, MenuPath, entries);
    FHostSignals = g_dbus_connection_signal_subscribe(FBus, WatcherName, nullptr, nullptr, WatcherPath, nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, &TStatusNotifierItem::OnWatcherSignal,
                                                      this, nullptr);
    FWatch = g_bus_watch_name_on_connection(FBus, WatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &TStatusNotifierItem::OnWatcherAppeared,
                                            &TStatusNotifierItem::OnWatcherVanished, this, nullptr);
}

TStatusNotifierItem::~TStatusNotifierItem() {
    g_cancellable_cancel(FCancellable);
    if (FWatch) g_bus_unwatch_name(FWatch);
    g_clear_handle_id(&FRetry, g_source_remove);
    if (FHostSignals) g_dbus_connection_signal_unsubscribe(FBus, FHostSignals);
    FMenu.reset();
    FObject.reset();
    if (FBus) g_object_unref(FBus);
    g_object_unref(FCancellable);
    g_variant_unref(FPixmaps);
}

void TStatusNotifierItem::MenuChanged() {
    if (FMenu) FMenu->LayoutChanged();
}

void TStatusNotifierItem::SetHosted(bool hosted) {
    if (FEvents.OnHosted) FEvents.OnHosted(hosted);
}

void TStatusNotifierItem::OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* item = static_cast<TStatusNotifierItem*>(self);
    item->FAttempts = 0;
    g_clear_handle_id(&item->FRetry, g_source_remove);
    item->Register();
}

void TStatusNotifierItem::OnWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* item = static_cast<TStatusNotifierItem*>(self);
    item->FRegistered = false;
    g_clear_handle_id(&item->FRetry, g_source_remove);
    item->SetHosted(false);
}

void TStatusNotifierItem::Register() {
    ++FAttempts;
    g_dbus_connection_call(FBus, WatcherName, WatcherPath, WatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", g_dbus_connection_get_unique_name(FBus)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, FCancellable, &TStatusNotifierItem::OnRegistered, this);
}

void TStatusNotifierItem::OnRegistered(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    // Cancelled: the item is gone, and self with it.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return g_error_free(error);
    auto* item = static_cast<TStatusNotifierItem*>(self);
    item->FRegistered = reply != nullptr;
    if (reply) return item->QueryHost();
    if (item->FAttempts < RegisterAttempts)
        item->FRetry = g_timeout_add(RegisterRetryMs, &TStatusNotifierItem::OnRetry, item);
    else
        g_warning("the tray's watcher refused the icon: %s", error->message);
    g_error_free(error);
    item->SetHosted(false);
}

gboolean TStatusNotifierItem::OnRetry(gpointer self) {
    auto* item = static_cast<TStatusNotifierItem*>(self);
    item->FRetry = 0;
    item->Register();
    return G_SOURCE_REMOVE;
}

void TStatusNotifierItem::OnWatcherSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                          const gchar* signal, GVariant*, gpointer self) {
    auto* item = static_cast<TStatusNotifierItem*>(self);
    for (const char* hostSignal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered", "PropertiesChanged"})
        if (item->FRegistered && std::strcmp(signal, hostSignal) == 0) return item->QueryHost();
}

void TStatusNotifierItem::QueryHost() {
    g_dbus_connection_call(FBus, WatcherName, WatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", WatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, FCancellable, &TStatusNotifierItem::OnHostQueried, this);
}

void TStatusNotifierItem::OnHostQueried(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return g_error_free(error);
    auto* item = static_cast<TStatusNotifierItem*>(self);
    // A watcher without the property took the item all the same.
    gboolean hasHost = TRUE;
    if (reply) {
        g_autoptr(GVariant) value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) hasHost = g_variant_get_boolean(value);
    }
    if (error) g_error_free(error);
    item->SetHosted(item->FRegistered && hasHost);
}

void TStatusNotifierItem::Call(const gchar* method, GDBusMethodInvocation* invocation) {
    // Answer first: an action may end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::strcmp(method, "Activate") == 0) RunGuarded(FEvents.OnActivate);
    if (std::strcmp(method, "ContextMenu") == 0) RunGuarded(FEvents.OnContextMenu);
}

GVariant* TStatusNotifierItem::Property(const gchar* name) const {
    auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
    if (is("Category")) return g_variant_new_string("ApplicationStatus");
    if (is("Id")) return g_variant_new_string(ItemId);
    if (is("Title")) return g_variant_new_string(FTitle.c_str());
    if (is("Status")) return g_variant_new_string("Active");
    if (is("WindowId")) return g_variant_new_int32(0);
    if (is("IconName")) return g_variant_new_string(IconName);
    if (is("IconPixmap")) return g_variant_ref(FPixmaps);
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return NoPixmaps();
    if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", NoPixmaps(), FTitle.c_str(), "");
    if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
    if (is("Menu")) return g_variant_new_object_path(MenuPath);
    return g_variant_new_string("");  // the other icon names and IconThemePath
}

}  // namespace quorvel
