// The tray menu over com.canonical.dbusmenu (version 3), as StatusNotifierItem
// hosts read it.
//
// The menu is a tree of items with 32-bit ids; ours is flat: the root 0 and
// one entry per menu item, ids 1, 2, ... in menu order. A host asks for
//   GetLayout(i parent, i depth, as names) -> (u revision, (i id, a{sv} props, av children))
//     the subtree below parent, depth levels deep (-1: all), each child a
//     variant of the same (ia{sv}av) shape, with only the named properties
//     (none named: all);
//   GetGroupProperties(ai ids, as names) -> a(ia{sv}), GetProperty(i id, s name) -> v;
//   AboutToShow(i id) -> b and AboutToShowGroup(ai) -> (ai updates, ai errors)
//     before it opens a menu, answered "no update needed": ours is built in
//     advance;
//   Event(i id, s event, v data, u time) and EventGroup(a(isvu)) -> ai errors:
//     "clicked" runs the entry; "opened", "closed" and "hovered" need nothing.
// Properties of an item: "label" (with "_" marking a mnemonic, so a literal
// underscore is doubled), "enabled", "visible"; the root's
// "children-display" = "submenu" says it opens the entries. Properties of the
// menu object: Version, TextDirection, Status, IconThemePath. The signal
// LayoutUpdated(u revision, i parent) tells hosts to read the layout again.
// Unknown ids get the D-Bus error InvalidArgs.
#include "platform/tray/DBusMenu.gdbus.h"

#include <cstring>
#include <vector>

namespace quorvel {
namespace {

constexpr const char* Interface = "com.canonical.dbusmenu";
constexpr const char* Introspection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";
constexpr gint32 RootId = 0;

GDBusInterfaceInfo* InterfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(Introspection, nullptr);
    return node->interfaces[0];
}

bool Wanted(const gchar* const* names, const char* name) {
    return !names || !*names || g_strv_contains(names, name);
}

std::string MenuLabel(const std::string& caption) {
    std::string label;
    for (char c : caption) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

void ReturnUnknownId(GDBusMethodInvocation* invocation, gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

}  // namespace

TDBusMenu::TDBusMenu(GDBusConnection* bus, const char* path, const TTrayMenuItems& entries)
    : FBus(G_DBUS_CONNECTION(g_object_ref(bus))), FPath(path), FEntries(entries) {
    static const GDBusInterfaceVTable vtable{&TDBusMenu::OnMethodCall, &TDBusMenu::OnGetProperty, nullptr, {}};
    GError* error = nullptr;
    FRegistration = g_dbus_connection_register_object(FBus, path, InterfaceInfo(), &vtable, this, nullptr, &error);
    if (!FRegistration) {
        g_warning("tray menu not offered on the session bus: %s", error->message);
        g_error_free(error);
    }
}

TDBusMenu::~TDBusMenu() {
    if (FRegistration) g_dbus_connection_unregister_object(FBus, FRegistration);
    g_object_unref(FBus);
}

void TDBusMenu::LayoutChanged() {
    ++FRevision;
    if (FRegistration)
        g_dbus_connection_emit_signal(FBus, nullptr, FPath.c_str(), Interface, "LayoutUpdated",
                                      g_variant_new("(ui)", FRevision, RootId), nullptr);
}

const TTrayMenuItem* TDBusMenu::Entry(gint32 id) const {
    return id >= 1 && static_cast<std::size_t>(id) <= FEntries.size() ? &FEntries[id - 1] : nullptr;
}

bool TDBusMenu::Known(gint32 id) const { return id == RootId || Entry(id); }

GVariant* TDBusMenu::Properties(gint32 id, const gchar* const* names) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    if (id == RootId) {
        if (Wanted(names, "children-display"))
            g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else if (const TTrayMenuItem* entry = Entry(id)) {
        if (Wanted(names, "label"))
            g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(MenuLabel(entry->Caption).c_str()));
        if (Wanted(names, "enabled")) g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
        if (Wanted(names, "visible")) g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&properties);
}

GVariant* TDBusMenu::Layout(gint32 id, gint32 depth, const gchar* const* names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == RootId && depth != 0)
        for (std::size_t index = 0; index < FEntries.size(); ++index)
            g_variant_builder_add(&children, "v", Layout(static_cast<gint32>(index + 1), depth - 1, names));
    return g_variant_new("(i@a{sv}av)", id, Properties(id, names), &children);
}

void TDBusMenu::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<TDBusMenu*>(self)->Call(method, parameters, invocation);
}

void TDBusMenu::Call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (std::strcmp(method, "GetLayout") == 0) {
        gint32 parent = 0, depth = 0;
        g_autofree const gchar** names = nullptr;
        g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
        if (!Known(parent)) return ReturnUnknownId(invocation, parent);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u@(ia{sv}av))", FRevision, Layout(parent, depth, names)));
    } else if (std::strcmp(method, "GetGroupProperties") == 0) {
        g_autoptr(GVariant) ids = nullptr;
        g_autofree const gchar** names = nullptr;
        g_variant_get(parameters, "(@ai^a&s)", &ids, &names);
        gsize count = 0;
        const auto* asked = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        std::vector<gint32> wanted(asked, asked + count);
        // No ids: every item.
        for (gint32 id = RootId; count == 0 && Known(id); ++id) wanted.push_back(id);
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("a(ia{sv})"));
        for (gint32 id : wanted)
            if (Known(id)) g_variant_builder_add(&items, "(i@a{sv})", id, Properties(id, names));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&items)));
    } else if (std::strcmp(method, "GetProperty") == 0) {
        gint32 id = 0;
        const gchar* name = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &name);
        const gchar* names[] = {name, nullptr};
        g_autoptr(GVariant) properties = Known(id) ? g_variant_ref_sink(Properties(id, names)) : nullptr;
        g_autoptr(GVariant) value = properties ? g_variant_lookup_value(properties, name, nullptr) : nullptr;
        if (!value) return ReturnUnknownId(invocation, id);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    } else if (std::strcmp(method, "Event") == 0) {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        if (!Known(id)) return ReturnUnknownId(invocation, id);
        const TTrayMenuItem* entry = std::strcmp(event, "clicked") == 0 ? Entry(id) : nullptr;
        // Answer first: the entry may end the program.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (entry) RunGuarded(entry->OnClick);
    } else if (std::strcmp(method, "EventGroup") == 0) {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        std::vector<const TTrayMenuItem*> clicked;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
            if (!Known(id))
                g_variant_builder_add(&errors, "i", id);
            else if (std::strcmp(event, "clicked") == 0 && Entry(id))
                clicked.push_back(Entry(id));
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (const TTrayMenuItem* entry : clicked) RunGuarded(entry->OnClick);
    } else if (std::strcmp(method, "AboutToShow") == 0) {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (!Known(id)) return ReturnUnknownId(invocation, id);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai)", &ids);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        while (g_variant_iter_next(ids, "i", &id))
            if (!Known(id)) g_variant_builder_add(&errors, "i", id);
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                        g_variant_builder_end(&errors)));
    }
}

GVariant* TDBusMenu::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError**, gpointer) {
    if (std::strcmp(property, "Version") == 0) return g_variant_new_uint32(3);
    if (std::strcmp(property, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (std::strcmp(property, "Status") == 0) return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace quorvel
