#include "platform/ui/Application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace quorvel {
namespace {

// The error box that is up, if any.
GtkWidget* RunningBox = nullptr;

}  // namespace

bool InitializeApplication(const char* programName) {
    g_set_prgname(programName);
    // Raising a window, its button hints and the tray all need X11; on a
    // Wayland session this runs through XWayland. A GDK_BACKEND set for the
    // whole session would otherwise leave no back end to open.
    g_unsetenv("GDK_BACKEND");
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr);
}

void RunApplication() { gtk_main(); }

void TerminateApplication() {
    // A box runs a main loop of its own, which gtk_main_quit does not end.
    if (RunningBox) gtk_dialog_response(GTK_DIALOG(RunningBox), GTK_RESPONSE_CLOSE);
    if (gtk_main_level() > 0) gtk_main_quit();
}

void RunEvery(unsigned intervalSeconds, std::function<void()> task) {
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, intervalSeconds,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_CONTINUE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void OnTerminationRequest(std::function<void()> handler) {
    static std::function<void()> onRequest;
    onRequest = std::move(handler);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        g_unix_signal_add(signal, [](gpointer) -> gboolean {
            onRequest();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }
}

void ShowErrorBox(const std::string& text) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), g_get_prgname());
    RunningBox = box;
    gtk_dialog_run(GTK_DIALOG(box));
    RunningBox = nullptr;
    gtk_widget_destroy(box);
}

}  // namespace quorvel
