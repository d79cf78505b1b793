// One page, one run: 10 000 synchronous calls of JsGetExeStr through the
// script bridge beside 10 000 round trips through WebKitGTK's own
// asynchronous script message handler with a reply. Prints per-call figures
// in microseconds as timed by the page. Needs a display
// (run_script_call_bench.sh).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "bridge/ScriptFunctions.h"
#include "platform/webview/ScriptBridgeHost.h"

namespace {

// The page's clock ticks in whole milliseconds here, too coarse for one
// call: each sample is the mean of a batch of calls, and the median and p99
// are taken over the batches.
constexpr const char* kPage = R"(<!DOCTYPE html><html><head><script>
const N = 10000, BATCH = 50;
const us = (ms) => Math.round(ms * 1000 * 10) / 10;
function figures(batches) {
  const sorted = batches.slice().sort((a, b) => a - b);
  return { median_us: us(sorted[sorted.length >> 1]), p99_us: us(sorted[Math.floor(sorted.length * 0.99)]),
           mean_us: us(batches.reduce((a, b) => a + b, 0) / batches.length) };
}
function clockStep() {
  const a = performance.now(); let b;
  while ((b = performance.now()) === a) {}
  return us(b - a);
}
async function run() {
  const echo = window.webkit.messageHandlers.echo;
  for (let i = 0; i < 500; ++i) { JsGetExeStr(); await echo.postMessage("x"); }
  const sync = [], async_ = [];
  for (let batch = 0; batch < N / BATCH; ++batch) {
    const t0 = performance.now();
    for (let i = 0; i < BATCH; ++i) if (JsGetExeStr() !== "kl") throw new Error("JsGetExeStr");
    sync.push((performance.now() - t0) / BATCH);
  }
  for (let batch = 0; batch < N / BATCH; ++batch) {
    const t0 = performance.now();
    for (let i = 0; i < BATCH; ++i) if (await echo.postMessage("x") !== "kl") throw new Error("echo");
    async_.push((performance.now() - t0) / BATCH);
  }
  const s = figures(sync), a = figures(async_);
  await echo.postMessage("done:" + JSON.stringify({ calls: N, batch: BATCH, clock_step_us: clockStep(),
    JsGetExeStr_sync: s, webkit_async_reply: a, ratio_median: Math.round(s.median_us / a.median_us * 100) / 100 }));
}
run().catch((e) => window.webkit.messageHandlers.echo.postMessage("done:" + JSON.stringify({ error: String(e) })));
</script></head><body>bench</body></html>)";

int gExitCode = 1;

gboolean OnEcho(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    g_autofree char* text = jsc_value_to_string(value);
    if (std::strncmp(text, "done:", 5) == 0) {
        std::printf("%s\n", text + 5);
        gExitCode = std::strstr(text, "\"error\"") ? 1 : 0;
        gtk_main_quit();
    }
    g_autoptr(JSCValue) answer = jsc_value_new_string(jsc_value_get_context(value), "kl");
    webkit_script_message_reply_return_value(reply, answer);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    if (!quorvel::ConfigureScriptBridge(context)) {
        std::fprintf(stderr, "the web extension is missing\n");
        return 1;
    }
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(OnEcho), nullptr);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://127.0.0.1/");
    quorvel::BindScriptFunctions();
    gtk_main();
    return gExitCode;
}
