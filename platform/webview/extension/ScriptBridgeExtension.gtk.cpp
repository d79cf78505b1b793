// The program's web extension: binds the page's script functions in every
// web process, each forwarding its calls over the script channel.

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <string_view>

#include "platform/text/NarrowText.h"
#include "platform/webview/extension/PageConsole.gtk.h"
#include "platform/webview/extension/ScriptChannelClient.h"

namespace quorvel {
namespace {

struct TBinding {
    TScriptChannelClient& Client;
    std::uint32_t Index;
    std::string ArgumentForms;
};

// Set while a call is on its way: a function called from inside the
// conversion of another's arguments (a page's own toString) must not start
// before the first has returned.
bool gCallRunning = false;

// The number of UTF-16 code units that well-formed UTF-8 bytes encode.
std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char byte : utf8) units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    return units;
}

// Runs a function written in script on one value; nullptr when it throws.
JSCValue* CallScript(JSCContext* context, const char* function, JSCValue* value) {
    g_autoptr(JSCValue) callable = jsc_context_evaluate(context, function, -1);
    JSCValue* result = jsc_value_function_call(callable, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (!jsc_context_get_exception(context)) return result;
    jsc_context_clear_exception(context);
    g_object_unref(result);
    return nullptr;
}

// The slow way from a string to UTF-8: through its code units, so that a
// lone surrogate becomes "?" and the rest is kept.
std::string TextOfCodeUnits(JSCContext* context, JSCValue* string) {
    g_autoptr(JSCValue) units = CallScript(
        context,
        "(text) => { const units = new Uint16Array(text.length);"
        " for (let i = 0; i < text.length; ++i) units[i] = text.charCodeAt(i); return units; }",
        string);
    if (!units || !jsc_value_is_typed_array(units)) return {};
    gsize count = 0;
    const auto* data = static_cast<const char16_t*>(jsc_value_typed_array_get_data(units, &count));
    return Utf16ToUtf8(std::u16string_view(data, count));
}

// The script's ToString, in UTF-8; a conversion that throws gives the empty
// text. The engine's own UTF-8 conversion stops at a lone surrogate: a
// string that comes out short takes the slow way.
std::string ToText(JSCContext* context, JSCValue* argument) {
    // An object's ToString runs once, whichever way its string then takes.
    g_autoptr(JSCValue) value = jsc_value_is_object(argument) ? CallScript(context, "(value) => `${value}`", argument)
                                                              : JSC_VALUE(g_object_ref(argument));
    if (!value) return {};
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) {
        jsc_context_clear_exception(context);
        return {};
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data, size);
    if (jsc_value_is_string(value)) {
        g_autoptr(JSCValue) length = jsc_value_object_get_property(value, "length");
        if (Utf16Length(text) != static_cast<std::size_t>(jsc_value_to_double(length)))
            return TextOfCodeUnits(context, value);
    }
    return text;
}

std::int32_t ToInt32(JSCContext* context, JSCValue* value) {
    std::int32_t result = jsc_value_to_int32(value);
    if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
    return result;
}

JSCValue* OnScriptCall(GPtrArray* arguments, gpointer data) {
    auto& binding = *static_cast<TBinding*>(data);
    JSCContext* context = jsc_context_get_current();
    if (gCallRunning) return jsc_value_new_undefined(context);
    gCallRunning = true;

    std::vector<TRemoteArgument> converted;
    for (std::size_t position = 0; position < binding.ArgumentForms.size(); ++position) {
        g_autoptr(JSCValue) value = position < arguments->len
                                        ? JSC_VALUE(g_object_ref(g_ptr_array_index(arguments, position)))
                                        : jsc_value_new_undefined(context);
        if (binding.ArgumentForms[position] == afText)
            converted.emplace_back(ToText(context, value));
        else
            converted.emplace_back(ToInt32(context, value));
    }
    std::optional<TRemoteResult> result = binding.Client.Call(binding.Index, converted);
    gCallRunning = false;

    if (result && result->Kind == TScriptResult::rkText) {
        g_autoptr(GBytes) text = g_bytes_new(result->Text.data(), result->Text.size());
        return jsc_value_new_string_from_bytes(context, text);
    }
    if (result && result->Kind == TScriptResult::rkTrue) return jsc_value_new_boolean(context, TRUE);
    return jsc_value_new_undefined(context);
}

void FreeBinding(gpointer binding) { delete static_cast<TBinding*>(binding); }

// "scheme://host:port" of a web page's URI, "file://" for a local page;
// empty for anything else (about:blank, data:), which is never trusted.
std::string OriginOf(const char* uri) {
    g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (!parsed) return {};
    std::string scheme = g_uri_get_scheme(parsed);
    if (scheme == "file") return "file://";
    int port = g_uri_get_port(parsed);
    if (scheme == "http")
        port = port < 0 ? 80 : port;
    else if (scheme == "https")
        port = port < 0 ? 443 : port;
    else
        return {};
    g_autofree char* host = g_ascii_strdown(g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "", -1);
    return scheme + "://" + host + ":" + std::to_string(port);
}

// Runs for every new document of every frame, before its scripts: only the
// main frame of the trusted origin gets the functions.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer data) {
    if (!webkit_frame_is_main_frame(frame)) return;
    auto& client = *static_cast<TScriptChannelClient*>(data);
    std::vector<TRemoteFunction> functions = client.List(OriginOf(webkit_frame_get_uri(frame)));
    if (functions.empty()) return;

    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    for (std::uint32_t index = 0; index < functions.size(); ++index) {
        const TRemoteFunction& function = functions[index];
        auto* binding = new TBinding{client, index, function.ArgumentForms};
        g_autoptr(JSCValue) callable =
            jsc_value_new_function_variadic(context, function.Name.c_str(), G_CALLBACK(OnScriptCall), binding,
                                            &FreeBinding, JSC_TYPE_VALUE);
        g_autoptr(JSCValue) length = jsc_value_new_number(context, function.DeclaredCount);
        jsc_value_object_define_property_data(callable, "length", JSC_VALUE_PROPERTY_CONFIGURABLE, length);
        jsc_context_set_value(context, function.Name.c_str(), callable);
    }
}

}  // namespace
}  // namespace quorvel

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    using namespace quorvel;
    const char* socketPath = nullptr;
    const char* token = nullptr;
    gboolean inspector = FALSE;
    if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(ssb)"))) return;
    g_variant_get(const_cast<GVariant*>(data), "(&s&sb)", &socketPath, &token, &inspector);
    if (inspector) ForwardPageConsoleToStandardError(extension);
    // Lives as long as the web process.
    static TScriptChannelClient client(socketPath, token);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                     &client);
}
