/*
 * Implements the form on GTK over X11. Each form owns a toplevel GtkWindow that is realized at
 * construction, so that its X window id serves as the handle. It also owns a message channel
 * opened under that handle in the private runtime folder; the channel's socket is watched on the
 * GLib main loop. GTK's show, delete, map and window-state signals lead back to the owning TForm's
 * FormShow and Close, to outer-size fitting and to the maximise bookkeeping. A startup token
 * carried by a channel message lends its time to Activate only while that message is being
 * handled.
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
#include "platform/ui/FormNative.gtk.h"

namespace quorvel {
namespace {

// A startup token may carry the time of the user's action as "_TIME<n>".
std::uint32_t TimeOfStartupToken(const std::string& token) {
    // The last "_TIME" counts, and the digits after its five letters are parsed: "x_TIME1234"
    // gives 1234, while no marker or no digits gives 0, which Activate treats as no time.
    std::size_t at = token.rfind("_TIME");
    return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::strtoul(token.c_str() + at + 5, nullptr, 10));
}

}  // namespace

struct TForm::TImpl {
    explicit TImpl(TForm& owner);
    ~TImpl();
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    // Every callback below is registered with this TImpl as its user data, so the cast recovers
    // it.
    static TImpl* ImplOf(gpointer impl) { return static_cast<TImpl*>(impl); }
    static void OnShow(GtkWidget*, gpointer impl);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer impl);
    static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer impl);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer impl);
    static gboolean OnMessage(gint fd, GIOCondition, gpointer impl);
    GdkWindow* Native() const { return gtk_widget_get_window(GTK_WIDGET(Window)); }
    void ApplyFunctions();
    void FitOuterSize();

    TForm& Owner;
    GtkWindow* Window;
    // The X window id, read once the window is realized.
    TWindowHandle Handle = 0;
    std::unique_ptr<TWindowChannel> Channel;
    // GLib source id of the channel watch, removed first in the destructor.
    guint ChannelSource = 0;
    int OuterWidth = 0;
    int OuterHeight = 0;
    // Set by SetOuterSize until FitOuterSize has run against the real frame.
    bool OuterSizePending = false;
    bool MaximizeButton = true;
    // Set by Maximize and cleared once the window manager reports the window maximised, so that
    // the action stays allowed in between.
    bool MaximizeRequested = false;
    bool Maximized = false;
    // Nonzero only while OnMessage handles a message whose token carried a time.
    std::uint32_t StartupTime = 0;
};

TForm::TImpl::TImpl(TForm& owner) : Owner(owner), Window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    // Sinks the floating reference so that TImpl holds the window; the destructor and the catch
    // below balance it with g_object_unref.
    g_object_ref_sink(Window);
    // Realizing creates the X window now, since GDK_WINDOW_XID needs it and the channel is named
    // by the handle.
    gtk_widget_realize(GTK_WIDGET(Window));
    Handle = static_cast<TWindowHandle>(GDK_WINDOW_XID(Native()));
    try {
        std::optional<std::string> folder = RuntimeFolder();
        if (!folder) throw std::system_error(EACCES, std::generic_category(), "no private runtime folder");
        Channel = std::make_unique<TWindowChannel>(*folder, Handle);
    } catch (...) {
        gtk_widget_destroy(GTK_WIDGET(Window));
        g_object_unref(Window);
        throw;
    }
    // The watch and the signals are set up only after the channel exists, so that no callback ever
    // sees a null Channel.
    ChannelSource = g_unix_fd_add(Channel->Fd(), G_IO_IN, &TImpl::OnMessage, this);
    g_signal_connect(Window, "show", G_CALLBACK(&TImpl::OnShow), this);
    g_signal_connect(Window, "delete-event", G_CALLBACK(&TImpl::OnDelete), this);
    g_signal_connect(Window, "map-event", G_CALLBACK(&TImpl::OnMap), this);
    g_signal_connect(Window, "window-state-event", G_CALLBACK(&TImpl::OnWindowState), this);
}

TForm::TImpl::~TImpl() {
    // The source and handlers go before the window is destroyed, so that no callback reaches this
    // object while it is torn down.
    g_source_remove(ChannelSource);
    g_signal_handlers_disconnect_by_data(Window, this);
    gtk_widget_destroy(GTK_WIDGET(Window));
    g_object_unref(Window);
}

TForm::TForm() : FImpl(std::make_unique<TImpl>(*this)) {}

TForm::~TForm() = default;

GtkWindow* TFormNative::Window(const TForm& form) { return form.FImpl->Window; }

TWindowHandle TForm::Handle() const noexcept { return FImpl->Handle; }

void TForm::SetCaption(const char* caption) { gtk_window_set_title(FImpl->Window, caption); }

void TForm::SetOuterSize(int width, int height) {
    FImpl->OuterWidth = width;
    FImpl->OuterHeight = height;
    // The frame is known once the window manager has framed the window.
    gtk_window_resize(FImpl->Window, width, height);
    FImpl->OuterSizePending = true;
    // When the window is not mapped yet, OnMap does the fitting later.
    if (gtk_widget_get_mapped(GTK_WIDGET(FImpl->Window))) FImpl->FitOuterSize();
}

void TForm::TImpl::FitOuterSize() {
    GdkWindow* window = Native();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    // The frame's size is the outer extents less the inner window: outer 800x600 with extents
    // 810x630 around an 800x600 window gives a frame of 10x30 and a resize to 790x570.
    int frameWidth = frame.width - gdk_window_get_width(window);
    int frameHeight = frame.height - gdk_window_get_height(window);
    gtk_window_resize(Window, OuterWidth - frameWidth, OuterHeight - frameHeight);
    OuterSizePending = false;
}

void TForm::HideMaximizeButton() {
    FImpl->MaximizeButton = false;
    // As with functions, GDK_DECOR_ALL with MAXIMIZE added means every decoration except the
    // maximise button.
    gdk_window_set_decorations(FImpl->Native(), static_cast<GdkWMDecoration>(GDK_DECOR_ALL | GDK_DECOR_MAXIMIZE));
    FImpl->ApplyFunctions();
}

void TForm::TImpl::ApplyFunctions() {
    // GDK_FUNC_ALL with others listed means "all but those". A maximised
    // window keeps the action, so that the user can restore it.
    bool allowMaximize = MaximizeButton || MaximizeRequested || Maximized;
    gdk_window_set_functions(Native(), allowMaximize ? GDK_FUNC_ALL
                                                     : static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
}

void TForm::SetIcons(const TApplicationIcons& icons) {
    gtk_window_set_icon_list(FImpl->Window, TApplicationIconsNative::Pictures(icons));
}

bool TForm::Visible() const { return gtk_widget_get_visible(GTK_WIDGET(FImpl->Window)); }

bool TForm::Minimized() const { return gdk_window_get_state(FImpl->Native()) & GDK_WINDOW_STATE_ICONIFIED; }

void TForm::Show() {
    gtk_widget_show(GTK_WIDGET(FImpl->Window));
    // Raising after showing brings a window that was already visible to the front as well.
    gdk_window_raise(FImpl->Native());
}

void TForm::Hide() { gtk_widget_hide(GTK_WIDGET(FImpl->Window)); }

void TForm::Minimize() { gtk_window_iconify(FImpl->Window); }

void TForm::Unminimize() { gtk_window_deiconify(FImpl->Window); }

void TForm::Maximize() {
    // The window manager refuses to maximise a window whose maximise action
    // is off.
    FImpl->MaximizeRequested = true;
    FImpl->ApplyFunctions();
    gtk_window_maximize(FImpl->Window);
}

void TForm::SetTopmost(bool topmost) { gtk_window_set_keep_above(FImpl->Window, topmost); }

void TForm::Activate() {
    // The token's time is used up here, so a second Activate falls back to the current event's
    // time.
    std::uint32_t time = std::exchange(FImpl->StartupTime, 0);
    if (time == 0) time = gtk_get_current_event_time();
    // With no event in hand, the X server's clock is asked, which costs a round trip.
    if (time == 0) time = gdk_x11_get_server_time(FImpl->Native());
    gtk_window_present_with_time(FImpl->Window, time);
}

void TForm::Close() {
    // Nothing happens when FormClose refuses.
    if (FormClose()) TerminateApplication();
}

void TForm::BeginMoveDrag(int button, int rootX, int rootY, std::uint32_t time) {
    gtk_window_begin_move_drag(FImpl->Window, button, rootX, rootY, time);
}

void TForm::TImpl::OnShow(GtkWidget*, gpointer impl) {
    // The exception is caught so that it never unwinds through GTK's C signal emission; it is
    // shown in an error box instead.
    try {
        ImplOf(impl)->Owner.FormShow();
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    }
}

gboolean TForm::TImpl::OnDelete(GtkWidget*, GdkEvent*, gpointer impl) {
    // Goes through FormClose, so a refused close leaves the window open.
    ImplOf(impl)->Owner.Close();
    return TRUE;  // the window is destroyed with its owner, not here
}

gboolean TForm::TImpl::OnMap(GtkWidget*, GdkEvent*, gpointer impl) {
    // The window manager has framed the window by the time it is mapped, so the pending outer size
    // can now be fitted.
    if (ImplOf(impl)->OuterSizePending) ImplOf(impl)->FitOuterSize();
    return FALSE;
}

gboolean TForm::TImpl::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer impl) {
    TImpl* self = ImplOf(impl);
    // Other state changes, such as iconify, leave the maximise bookkeeping alone.
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        self->Maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        // The request is done once the window manager reports the window maximised; from then on
        // Maximized alone keeps the action allowed.
        if (self->Maximized) self->MaximizeRequested = false;
        self->ApplyFunctions();
    }
    return FALSE;
}

gboolean TForm::TImpl::OnMessage(gint, GIOCondition, gpointer impl) {
    TImpl* self = ImplOf(impl);
    // The result of WndProc is the value the lambda returns to Serve.
    self->Channel->Serve([self](const TWindowMessage& message) {
        if (!message.StartupToken.empty()) {
            // The token is passed to GTK and its time stored before WndProc runs, so that an
            // Activate called from WndProc uses them.
            gtk_window_set_startup_id(self->Window, message.StartupToken.c_str());
            self->StartupTime = TimeOfStartupToken(message.StartupToken);
        }
        std::uint32_t result = self->Owner.WndProc(message.Msg);
        // The time is cleared after every message, so a later Activate cannot pick up a stale one.
        self->StartupTime = 0;
        return result;
    });
    // The watch stays installed for as long as the form lives.
    return G_SOURCE_CONTINUE;
}

}  // namespace quorvel
