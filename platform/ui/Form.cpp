/*
 * Builds a form as a GTK toplevel on X11, paired with a channel in the private runtime folder
 * whose messages are handed to WndProc on the main loop. The constructor realises the window to
 * learn its X id, then opens the channel and watches its descriptor. GTK signals then drive
 * FormShow, Close, the outer-size fit and the maximise bookkeeping. An outer size set before
 * mapping waits until the map event, when the frame is known. Three flags decide whether the
 * window manager offers the maximise action.
 */
#include "platform/ui/Form.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/instance/RuntimeFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationIconNative.gtk.h"

namespace quorvel {
namespace {

// A startup token may carry the time of the user's action as "_TIME<n>".
std::uint32_t TimeOfStartupToken(const std::string& token) {
    std::size_t at = token.rfind("_TIME");
    // A token without "_TIME" gives 0, meaning no time. "id_TIME4567" gives 4567, read from just
    // past the five characters of "_TIME".
    return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::strtoul(token.c_str() + at + 5, nullptr, 10));
}

TForm* FormOf(gpointer form) { return static_cast<TForm*>(form); }

}  // namespace

TForm::TForm() : FWindow(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    // Takes a reference of its own, released in the destructor after gtk_widget_destroy.
    g_object_ref_sink(FWindow);
    // The X id exists only once the window is realised.
    gtk_widget_realize(GTK_WIDGET(FWindow));
    FHandle = static_cast<TWindowHandle>(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(FWindow))));
    try {
        std::optional<std::string> folder = RuntimeFolder();
        if (!folder) throw std::system_error(EACCES, std::generic_category(), "no private runtime folder");
        FChannel = std::make_unique<TWindowChannel>(*folder, FHandle);
    } catch (...) {
        gtk_widget_destroy(GTK_WIDGET(FWindow));
        g_object_unref(FWindow);
        throw;
    }
    FChannelSource = g_unix_fd_add(FChannel->Fd(), G_IO_IN, &TForm::OnMessage, this);
    g_signal_connect(FWindow, "show", G_CALLBACK(&TForm::OnShow), this);
    g_signal_connect(FWindow, "delete-event", G_CALLBACK(&TForm::OnDelete), this);
    g_signal_connect(FWindow, "map-event", G_CALLBACK(&TForm::OnMap), this);
    g_signal_connect(FWindow, "window-state-event", G_CALLBACK(&TForm::OnWindowState), this);
}

TForm::~TForm() {
    // The watch and the signal handlers go first, so no callback reaches this form while the
    // window is destroyed.
    g_source_remove(FChannelSource);
    g_signal_handlers_disconnect_by_data(FWindow, this);
    gtk_widget_destroy(GTK_WIDGET(FWindow));
    g_object_unref(FWindow);
}

void TForm::SetCaption(const char* caption) { gtk_window_set_title(FWindow, caption); }

void TForm::SetOuterSize(int width, int height) {
    FOuterWidth = width;
    FOuterHeight = height;
    // The frame is known once the window manager has framed the window.
    gtk_window_resize(FWindow, width, height);
    FOuterSizePending = true;
    if (gtk_widget_get_mapped(GTK_WIDGET(FWindow))) FitOuterSize();
}

void TForm::FitOuterSize() {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(FWindow));
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    // For an outer size of 800x600: after resizing to 800x600, frame extents of 810x630 give a
    // 10x30 frame, and the window is resized to 790x570.
    int frameWidth = frame.width - gdk_window_get_width(window);
    int frameHeight = frame.height - gdk_window_get_height(window);
    gtk_window_resize(FWindow, FOuterWidth - frameWidth, FOuterHeight - frameHeight);
    FOuterSizePending = false;
}

void TForm::HideMaximizeButton() {
    FMaximizeButton = false;
    gdk_window_set_decorations(gtk_widget_get_window(GTK_WIDGET(FWindow)),
                               static_cast<GdkWMDecoration>(GDK_DECOR_ALL | GDK_DECOR_MAXIMIZE));
    ApplyFunctions();
}

void TForm::ApplyFunctions() {
    // GDK_FUNC_ALL with others listed means "all but those". A maximised
    // window keeps the action, so that the user can restore it.
    bool allowMaximize = FMaximizeButton || FMaximizeRequested || FMaximized;
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(FWindow)),
                             allowMaximize ? GDK_FUNC_ALL
                                           : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
}

void TForm::SetIcons(const TApplicationIcons& icons) {
    gtk_window_set_icon_list(FWindow, TApplicationIconsNative::Pictures(icons));
}

bool TForm::Visible() const { return gtk_widget_get_visible(GTK_WIDGET(FWindow)); }

bool TForm::Minimized() const {
    return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(FWindow))) & GDK_WINDOW_STATE_ICONIFIED;
}

void TForm::Show() {
    gtk_widget_show(GTK_WIDGET(FWindow));
    gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(FWindow)));
}

void TForm::Hide() { gtk_widget_hide(GTK_WIDGET(FWindow)); }

void TForm::Minimize() { gtk_window_iconify(FWindow); }

void TForm::Unminimize() { gtk_window_deiconify(FWindow); }

void TForm::Maximize() {
    // The window manager refuses to maximise a window whose maximise action
    // is off.
    FMaximizeRequested = true;
    ApplyFunctions();
    gtk_window_maximize(FWindow);
}

void TForm::SetTopmost(bool topmost) { gtk_window_set_keep_above(FWindow, topmost); }

void TForm::Activate() {
    // Takes the startup token's time first, and only once. Then it falls back to the current
    // event's time, and last to the X server's time, which needs a round trip to the server.
    std::uint32_t time = std::exchange(FStartupTime, 0);
    if (time == 0) time = gtk_get_current_event_time();
    if (time == 0) time = gdk_x11_get_server_time(gtk_widget_get_window(GTK_WIDGET(FWindow)));
    gtk_window_present_with_time(FWindow, time);
}

void TForm::Close() {
    // FormClose decides, and true ends the main loop as well.
    if (FormClose()) TerminateApplication();
}

void TForm::BeginMoveDrag(int button, int rootX, int rootY, std::uint32_t time) {
    gtk_window_begin_move_drag(FWindow, button, rootX, rootY, time);
}

void TForm::OnShow(GtkWidget*, gpointer form) {
    try {
        FormOf(form)->FormShow();
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    }
}

gboolean TForm::OnDelete(GtkWidget*, GdkEvent*, gpointer form) {
    FormOf(form)->Close();
    return TRUE;  // the window is destroyed with its owner, not here
}

gboolean TForm::OnMap(GtkWidget*, GdkEvent*, gpointer form) {
    // The map is when the frame is known, so a pending outer size is fitted here.
    if (FormOf(form)->FOuterSizePending) FormOf(form)->FitOuterSize();
    // FALSE lets the event go on to other handlers.
    return FALSE;
}

gboolean TForm::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer form) {
    TForm* self = FormOf(form);
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        self->FMaximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        // Once the window is maximised, the request is met, and FMaximized keeps the action on
        // while that lasts.
        if (self->FMaximized) self->FMaximizeRequested = false;
        self->ApplyFunctions();
    }
    return FALSE;
}

gboolean TForm::OnMessage(gint, GIOCondition, gpointer form) {
    TForm* self = FormOf(form);
    self->FChannel->Serve([self](const TWindowMessage& message) {
        if (!message.StartupToken.empty()) {
            // Passes the token to GTK before WndProc may present the window; its time then feeds
            // Activate.
            gtk_window_set_startup_id(self->FWindow, message.StartupToken.c_str());
            self->FStartupTime = TimeOfStartupToken(message.StartupToken);
        }
        std::uint32_t result = self->WndProc(message.Msg);
        // Cleared so that a later Activate outside this message does not use a stale time.
        self->FStartupTime = 0;
        return result;
    });
    return G_SOURCE_CONTINUE;
}

}  // namespace quorvel
