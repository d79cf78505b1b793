/*
 * Exports one D-Bus object and hands its incoming calls and property reads to two std::function
 * callbacks. The constructor parses the introspection XML and registers the node's first interface
 * with one static vtable shared by all instances, passing this as user data. The static
 * trampolines cast that pointer back and forward the method or property name. Signals go out on
 * the same path and interface while the object is registered.
 */
#include "platform/tray/DBusObject.gdbus.h"

namespace quorvel {

TDBusObject::TDBusObject(GDBusConnection* bus, const char* path, const char* introspection, TMethod onMethod,
                         TProperty onProperty)
    : FBus(G_DBUS_CONNECTION(g_object_ref(bus))),
      FPath(path),
      FNode(g_dbus_node_info_new_for_xml(introspection, nullptr)),
      FOnMethod(std::move(onMethod)),
      FOnProperty(std::move(onProperty)) {
    static const GDBusInterfaceVTable vtable{&TDBusObject::OnMethodCall, &TDBusObject::OnGetProperty, nullptr, {}};
    GError* error = nullptr;
    FRegistration = g_dbus_connection_register_object(FBus, path, FNode->interfaces[0], &vtable, this, nullptr, &error);
    if (!FRegistration) {
        g_warning("%s not offered on the session bus: %s", path, error->message);
        g_error_free(error);
    }
}

TDBusObject::~TDBusObject() {
    // Unregistering before the node and bus references are dropped stops calls from reaching this
    // object once it is gone.
    if (FRegistration) g_dbus_connection_unregister_object(FBus, FRegistration);
    g_dbus_node_info_unref(FNode);
    g_object_unref(FBus);
}

void TDBusObject::EmitSignal(const char* name, GVariant* parameters) {
    // When the object is off the bus, a floating tuple is sunk and released, so callers can hand
    // one over either way without leaking it.
    if (FRegistration)
        g_dbus_connection_emit_signal(FBus, nullptr, FPath.c_str(), FNode->interfaces[0]->name, name, parameters,
                                      nullptr);
    else if (parameters)
        g_variant_unref(g_variant_ref_sink(parameters));
}

void TDBusObject::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<TDBusObject*>(self)->FOnMethod(method, parameters, invocation);
}

GVariant* TDBusObject::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError**, gpointer self) {
    return static_cast<TDBusObject*>(self)->FOnProperty(property);
}

}  // namespace quorvel
