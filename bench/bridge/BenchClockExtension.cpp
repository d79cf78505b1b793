// A web extension for the script-call benchmark only: gives the page
// benchNow(), a monotonic clock in microseconds, because the page's own
// clock ticks in whole milliseconds.

#include <webkit2/webkit-web-extension.h>

#include <ctime>

namespace {

double NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    g_autoptr(JSCValue) clock = jsc_value_new_function(context, "benchNow", G_CALLBACK(NowMicroseconds), nullptr,
                                                       nullptr, G_TYPE_DOUBLE, 0);
    jsc_context_set_value(context, "benchNow", clock);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                     nullptr);
}
