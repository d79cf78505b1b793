// A minimal window for the bridge's end-to-end tests: a GTK window filled by
// a web view, the script bridge configured and bound as the program does.
// Usage: BridgeHarness URL [CODE_SET]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bridge/ScriptFunctions.h"
#include "logging/ULogger.h"
#include "platform/text/NarrowText.h"
#include "platform/webview/ScriptBridgeHost.h"
#include "ui/MainPageSettings.h"
#include "ui/MainWindowActions.h"

namespace quorvel {
namespace {

class THarnessWindow : public TMainWindowActions {
public:
    THarnessWindow() {
        FWindow = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(FWindow, "Bridge harness");
        gtk_window_set_default_size(FWindow, 800, 600);
        g_signal_connect(FWindow, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        WebKitWebContext* context = webkit_web_context_new();
        if (!ConfigureScriptBridge(context)) {
            std::fprintf(stderr, "Load wke.dll Error,Please check the file!\n");
            std::exit(1);
        }
        FView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        g_object_unref(context);
        g_signal_connect(FView, "button-press-event", G_CALLBACK(&THarnessWindow::OnButtonPress), this);
        gtk_container_add(GTK_CONTAINER(FWindow), GTK_WIDGET(FView));
        gtk_widget_show_all(GTK_WIDGET(FWindow));
        // The title counts main-loop turns, so a test can see from outside
        // that the window is served while a script call runs.
        g_timeout_add(50, &THarnessWindow::Tick, this);
    }

    // As the program loads its main page: the relay's endpoint from the
    // settings file, the page, then the script functions.
    void Load(const char* uri) {
        ReadMainPageSettings();
        webkit_web_view_load_uri(FView, uri);
        BindScriptFunctions();
    }

    void BeginMoveDrag() override {
        if (FPress.button == 0) return;
        gtk_window_begin_move_drag(FWindow, static_cast<int>(FPress.button), static_cast<int>(FPress.x_root),
                                   static_cast<int>(FPress.y_root), FPress.time);
    }
    void Minimize() override { gtk_window_iconify(FWindow); }
    void Maximize() override { gtk_window_maximize(FWindow); }
    void HideWindow() override { gtk_widget_hide(GTK_WIDGET(FWindow)); }
    void ActivateWindow() override {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(FWindow));
        if (!gtk_widget_get_visible(GTK_WIDGET(FWindow)) || !window ||
            (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED))
            return;
        gdk_window_raise(window);
        gdk_window_focus(window, gtk_get_current_event_time());
        gtk_widget_grab_focus(GTK_WIDGET(FView));
    }
    // Like the program, ends once control is back in the main loop.
    void N1Click() override {
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    }
    std::optional<std::string> ChooseFile() override {
        GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, FWindow, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        // Tests open it on a prepared folder instead of typing a path, which
        // loses keys on a loaded machine.
        if (const char* folder = g_getenv("BRIDGE_HARNESS_CHOOSER_FOLDER"))
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
        std::optional<std::string> path;
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            g_autofree char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            if (chosen) path = chosen;
        }
        gtk_widget_destroy(dialog);
        return path;
    }

private:
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
        static_cast<THarnessWindow*>(self)->FPress = *event;
        return FALSE;
    }

    static gboolean Tick(gpointer self) {
        auto& window = *static_cast<THarnessWindow*>(self);
        std::string title = "Bridge harness " + std::to_string(++window.FTicks);
        gtk_window_set_title(window.FWindow, title.c_str());
        return G_SOURCE_CONTINUE;
    }

    GtkWindow* FWindow;
    unsigned FTicks = 0;
    WebKitWebView* FView;
    GdkEventButton FPress{};
};

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    using namespace quorvel;
    gtk_init(&argc, &argv);
    if (argc < 2) return 2;
    if (argc > 2) SetSystemCodeSet(argv[2]);
    StartGlobalLogger();
    {
        THarnessWindow window;
        SetMainWindowActions(&window);
        window.Load(argv[1]);
        gtk_main();
        SetMainWindowActions(nullptr);
    }
    StopGlobalLogger();
    return 0;
}
