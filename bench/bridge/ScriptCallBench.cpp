// One page, one run: 10 000 synchronous calls of JsGetExeStr through the
// script bridge, 10 000 of JsPrintReport with two texts (the cost of
// converting text arguments), beside 10 000 round trips through WebKitGTK's own
// asynchronous script message handler with a reply. Prints per-call figures
// in microseconds as timed by the page. Needs a display
// (run_script_call_bench.sh).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "bridge/ScriptFunctions.h"
#include "platform/webview/ScriptBridgeHost.gtk.h"

namespace {

// Each call is timed on its own with benchNow(), the clock the benchmark's
// extension gives the page (microseconds); the page's own clock ticks in
// whole milliseconds here. The clock's own cost is measured and reported.
constexpr const char* kPage = R"(<!DOCTYPE html><html><head><script>
const N = 10000;
const round1 = (x) => Math.round(x * 10) / 10;
function figures(samples) {
  const sorted = samples.slice().sort((a, b) => a - b);
  return { median_us: round1(sorted[sorted.length >> 1]), p99_us: round1(sorted[Math.floor(sorted.length * 0.99)]),
           mean_us: round1(samples.reduce((a, b) => a + b, 0) / samples.length) };
}
function clockCost() {
  const samples = [];
  for (let i = 0; i < N; ++i) { const t0 = benchNow(); samples.push(benchNow() - t0); }
  return figures(samples).median_us;
}
async function run() {
  const echo = window.webkit.messageHandlers.echo;
  for (let i = 0; i < 500; ++i) { JsGetExeStr(); await echo.postMessage("x"); }
  const sync = [], texts = [], async_ = [];
  for (let i = 0; i < N; ++i) {
    const t0 = benchNow();
    const text = JsGetExeStr();
    sync.push(benchNow() - t0);
    if (text !== "kl") throw new Error("JsGetExeStr");
  }
  for (let i = 0; i < N; ++i) {
    const t0 = benchNow();
    JsPrintReport("a text of the page, with 中文 in it", 7, "and a second one");
    texts.push(benchNow() - t0);
  }
  for (let i = 0; i < N; ++i) {
    const t0 = benchNow();
    const text = await echo.postMessage("x");
    async_.push(benchNow() - t0);
    if (text !== "kl") throw new Error("echo");
  }
  const s = figures(sync), a = figures(async_);
  await echo.postMessage("done:" + JSON.stringify({ calls: N, clock_cost_us: clockCost(),
    JsGetExeStr_sync: s, JsPrintReport_two_texts: figures(texts), webkit_async_reply: a, ratio_median: Math.round(s.median_us / a.median_us * 100) / 100 }));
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
    webkit_web_context_set_web_extensions_directory(context, BENCH_EXTENSIONS_FOLDER);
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
