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
//   watch its name and register again with every new owner.
// The item counts as hosted from a successful registration until the
// watcher's name loses its owner; the tray shows its XEmbed icon otherwise.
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

GDBusInterfaceInfo* InterfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(Introspection, nullptr);
    return node->interfaces[0];
}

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
    static const GDBusInterfaceVTable vtable{&TStatusNotifierItem::OnMethodCall, &TStatusNotifierItem::OnGetProperty,
                                             nullptr, {}};
    FRegistration = g_dbus_connection_register_object(FBus, ItemPath, InterfaceInfo(), &vtable, this, nullptr, &error);
    if (!FRegistration) {
        g_warning("tray icon not offered on the session bus: %s", error->message);
        g_error_free(error);
        return;
    }
    FMenu = std::make_unique<TDBusMenu>(FBus, MenuPath, entries);
    FWatch = g_bus_watch_name_on_connection(FBus, WatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &TStatusNotifierItem::OnWatcherAppeared,
                                            &TStatusNotifierItem::OnWatcherVanished, this, nullptr);
}

TStatusNotifierItem::~TStatusNotifierItem() {
    g_cancellable_cancel(FCancellable);
    if (FWatch) g_bus_unwatch_name(FWatch);
    FMenu.reset();
    if (FRegistration) g_dbus_connection_unregister_object(FBus, FRegistration);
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

void TStatusNotifierItem::OnWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer self) {
    auto* item = static_cast<TStatusNotifierItem*>(self);
    g_dbus_connection_call(bus, owner, WatcherPath, WatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, item->FCancellable, &TStatusNotifierItem::OnRegistered, item);
}

void TStatusNotifierItem::OnWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<TStatusNotifierItem*>(self)->SetHosted(false);
}

void TStatusNotifierItem::OnRegistered(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) {
        g_variant_unref(reply);
        static_cast<TStatusNotifierItem*>(self)->SetHosted(true);
        return;
    }
    // Cancelled: the item is gone, and self with it.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_warning("the tray's watcher refused the icon: %s", error->message);
        static_cast<TStatusNotifierItem*>(self)->SetHosted(false);
    }
    g_error_free(error);
}

void TStatusNotifierItem::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                       gpointer self) {
    auto* item = static_cast<TStatusNotifierItem*>(self);
    // Answer first: an action may end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::strcmp(method, "Activate") == 0) RunGuarded(item->FEvents.OnActivate);
    if (std::strcmp(method, "ContextMenu") == 0) RunGuarded(item->FEvents.OnContextMenu);
}

GVariant* TStatusNotifierItem::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* property, GError**, gpointer self) {
    return static_cast<TStatusNotifierItem*>(self)->Property(property);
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
