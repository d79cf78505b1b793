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
#include <utility>
#include <vector>

namespace quorvel {
namespace {

// The interface that FObject exports on the menu's path; the method argument types here must match
// the format strings that the handlers below pass to g_variant_get.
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
// The root's id; entries take ids 1 to N, so the known ids form the unbroken range 0 to N.
constexpr gint32 RootId = 0;

// A null or empty name list asks for every property; otherwise only the listed ones count. For
// example, {"label", NULL} admits "label" but not "enabled".
bool Wanted(const gchar* const* names, const char* name) {
    return !names || !*names || g_strv_contains(names, name);
}

// Doubles every underscore, so a caption never gains a mnemonic: "Save_As" becomes "Save__As",
// which hosts show as "Save_As".
std::string MenuLabel(const std::string& caption) {
    std::string label;
    for (char c : caption) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// The InvalidArgs reply for methods that take one id; the group methods list unknown ids in their
// result instead.
void ReturnUnknownId(GDBusMethodInvocation* invocation, gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

// The read-only menu properties; any name other than the first three gets an empty string array,
// the value used for IconThemePath.
GVariant* MenuProperty(const gchar* name) {
    if (std::strcmp(name, "Version") == 0) return g_variant_new_uint32(3);
    if (std::strcmp(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (std::strcmp(name, "Status") == 0) return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace

// Each method call on the path reaches Call through the lambda, so this object must outlive
// FObject's registration.
TDBusMenu::TDBusMenu(GDBusConnection* bus, const char* path, const TTrayMenuItems& entries)
    : FEntries(entries),
      FObject(bus, path, Introspection,
              [this](const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                  Call(method, parameters, invocation);
              },
              &MenuProperty) {}

TDBusMenu::~TDBusMenu() = default;

// The revision goes up before it is sent, so the signal and every later GetLayout carry the new
// number; parent 0 asks hosts to reread the whole menu.
void TDBusMenu::LayoutChanged() { FObject.EmitSignal("LayoutUpdated", g_variant_new("(ui)", ++FRevision, RootId)); }

const TTrayMenuItem* TDBusMenu::Entry(gint32 id) const {
    // Id k maps to FEntries[k - 1]: with three entries id 3 is index 2, while 0, negative ids and
    // 4 give nullptr.
    return id >= 1 && static_cast<std::size_t>(id) <= FEntries.size() ? &FEntries[id - 1] : nullptr;
}

bool TDBusMenu::Known(gint32 id) const { return id == RootId || Entry(id); }

// Builds a floating a{sv}. The root has only "children-display", and entries are always enabled
// and visible. An unknown id gives an empty dictionary, which GetProperty turns into an error.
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

// Only the root has children, so the recursion stops one level down. Depth 0 gives the root alone;
// -1, or any other nonzero depth, adds every entry. An entry as parent never has children,
// whatever the depth.
GVariant* TDBusMenu::Layout(gint32 id, gint32 depth, const gchar* const* names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == RootId && depth != 0)
        for (std::size_t index = 0; index < FEntries.size(); ++index)
            g_variant_builder_add(&children, "v", Layout(static_cast<gint32>(index + 1), depth - 1, names));
    // The @a{sv} consumes the floating properties, and g_variant_new ends the children builder
    // passed by pointer.
    return g_variant_new("(i@a{sv}av)", id, Properties(id, names), &children);
}

// Dispatches by method name through a fixed table of member handlers.
void TDBusMenu::Call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    using THandler = void (TDBusMenu::*)(GVariant*, GDBusMethodInvocation*);
    static const std::pair<const char*, THandler> handlers[] = {
        {"GetLayout", &TDBusMenu::GetLayout},
        {"GetGroupProperties", &TDBusMenu::GetGroupProperties},
        {"GetProperty", &TDBusMenu::GetProperty},
        {"Event", &TDBusMenu::Event},
        {"EventGroup", &TDBusMenu::EventGroup},
        {"AboutToShow", &TDBusMenu::AboutToShow},
        {"AboutToShowGroup", &TDBusMenu::AboutToShowGroup},
    };
    for (const auto& [name, handler] : handlers)
        if (std::strcmp(method, name) == 0) return (this->*handler)(parameters, invocation);
}

void TDBusMenu::GetLayout(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 parent = 0, depth = 0;
    g_autofree const gchar** names = nullptr;
    // The names point into parameters; g_autofree frees only the array that holds them.
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
    if (!Known(parent)) return ReturnUnknownId(invocation, parent);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", FRevision, Layout(parent, depth, names)));
}

// Known ids are answered in the order asked; unknown ids are left out without an error, so {2, 9}
// with three entries returns only item 2.
void TDBusMenu::GetGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation) {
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
}

void TDBusMenu::GetProperty(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    // A one-name list, so Properties builds at most the asked property.
    const gchar* names[] = {name, nullptr};
    // Takes ownership of the floating dictionary so that g_autoptr can free it.
    g_autoptr(GVariant) properties = Known(id) ? g_variant_ref_sink(Properties(id, names)) : nullptr;
    g_autoptr(GVariant) value = properties ? g_variant_lookup_value(properties, name, nullptr) : nullptr;
    // The same error covers a known item that lacks the property, such as "label" on the root.
    if (!value) return ReturnUnknownId(invocation, id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void TDBusMenu::Event(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* event = nullptr;
    // The nullptr arguments skip the data variant and the timestamp.
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!Known(id)) return ReturnUnknownId(invocation, id);
    // Only "clicked" on an entry does anything; a click on the root, and any other event, only
    // gets the empty reply.
    const TTrayMenuItem* entry = std::strcmp(event, "clicked") == 0 ? Entry(id) : nullptr;
    // Answer first: the entry may end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (entry) RunGuarded(entry->OnClick);
}

// Unknown ids go into the error list, while events for known ids are still handled. Clicked
// entries are collected and run only after the reply, in the order received.
void TDBusMenu::EventGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
    g_autoptr(GVariantIter) events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<const TTrayMenuItem*> clicked;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* event = nullptr;
    // The event name points into parameters and is used only inside this loop.
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
        if (!Known(id))
            g_variant_builder_add(&errors, "i", id);
        else if (std::strcmp(event, "clicked") == 0 && Entry(id))
            clicked.push_back(Entry(id));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    // Runs after the reply for the same reason as in Event: an entry may end the program.
    for (const TTrayMenuItem* entry : clicked) RunGuarded(entry->OnClick);
}

// The menu is built in advance, so the answer is always "no update needed" for a known id.
void TDBusMenu::AboutToShow(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!Known(id)) return ReturnUnknownId(invocation, id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void TDBusMenu::AboutToShowGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
    g_autoptr(GVariantIter) ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id))
        if (!Known(id)) g_variant_builder_add(&errors, "i", id);
    // No item ever needs an update, so that list is empty; only unknown ids are returned, as
    // errors.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_builder_end(&errors)));
}

}  // namespace quorvel
