#pragma once
// One object with one interface exported on a D-Bus connection, its calls
// and property reads handed to functions, for as long as this lives.

#include <gio/gio.h>

#include <functional>
#include <string>

namespace quorvel {

class TDBusObject {
public:
    // Answers the invocation (or leaves it to the method's own answer).
    using TMethod = std::function<void(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation)>;
    // A new (floating) value of the named property.
    using TProperty = std::function<GVariant*(const gchar* name)>;

    // introspection: the XML of a node with the one interface. Where the
    // object cannot be exported, a warning says why and it stays off the bus.
    TDBusObject(GDBusConnection* bus, const char* path, const char* introspection, TMethod onMethod,
                TProperty onProperty);
    ~TDBusObject();
    TDBusObject(const TDBusObject&) = delete;
    TDBusObject& operator=(const TDBusObject&) = delete;

    bool Exported() const { return FRegistration != 0; }
    // parameters: a floating tuple, or nullptr.
    void EmitSignal(const char* name, GVariant* parameters);

private:
    static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                   const gchar* property, GError** error, gpointer self);

    GDBusConnection* FBus;
    std::string FPath;
    GDBusNodeInfo* FNode;
    TMethod FOnMethod;
    TProperty FOnProperty;
    guint FRegistration = 0;
};

}  // namespace quorvel
