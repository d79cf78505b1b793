#include "platform/webview/BusyPageGuard.gtk.h"

#include <vector>

namespace quorvel {
namespace {

// Shorter calls pass unnoticed; a cursor that flickered on every call would not.
constexpr guint kBusyCursorDelayMs = 100;

struct TEventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using TEvent = std::unique_ptr<GdkEvent, TEventFree>;

}  // namespace

TBusyPageGuard::TBusyPageGuard(GtkWidget* view) : FView(view) {
    g_signal_connect(FView, "event", G_CALLBACK(&TBusyPageGuard::OnEvent), this);
}

TBusyPageGuard::~TBusyPageGuard() {
    g_signal_handlers_disconnect_by_data(FView, this);
    if (FBusyTimer != 0) g_source_remove(FBusyTimer);
}

void TBusyPageGuard::CallBegan() noexcept {
    FInCall = true;
    FBusyTimer = g_timeout_add(kBusyCursorDelayMs, &TBusyPageGuard::OnBusyForAWhile, this);
}

void TBusyPageGuard::CallEnded() noexcept {
    DropQueuedClicks();
    FInCall = false;
    if (FBusyTimer != 0) g_source_remove(FBusyTimer);
    FBusyTimer = 0;
    HideBusyCursor();
}

gboolean TBusyPageGuard::OnEvent(GtkWidget*, GdkEvent* event, gpointer guard) {
    return static_cast<TBusyPageGuard*>(guard)->Drops(event) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

gboolean TBusyPageGuard::OnBusyForAWhile(gpointer guard) {
    static_cast<TBusyPageGuard*>(guard)->FBusyTimer = 0;
    static_cast<TBusyPageGuard*>(guard)->ShowBusyCursor();
    return G_SOURCE_REMOVE;
}

bool TBusyPageGuard::AimsAtView(const GdkEvent* event) const {
    gpointer owner = nullptr;
    if (event->any.window) gdk_window_get_user_data(event->any.window, &owner);
    auto* widget = static_cast<GtkWidget*>(owner);
    return widget && (widget == FView || gtk_widget_is_ancestor(widget, FView));
}

bool TBusyPageGuard::Drops(const GdkEvent* event) {
    switch (event->type) {
    // A press let through also forgets a dropped press whose release was lost.
    case GDK_BUTTON_PRESS:
        if (FInCall)
            FDroppedButtons.insert(event->button.button);
        else
            FDroppedButtons.erase(event->button.button);
        return FInCall;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
        return FInCall || FDroppedButtons.contains(event->button.button);
    case GDK_BUTTON_RELEASE:
        return FDroppedButtons.erase(event->button.button) > 0;
    case GDK_TOUCH_BEGIN:
        if (FInCall)
            FDroppedTouches.insert(event->touch.sequence);
        else
            FDroppedTouches.erase(event->touch.sequence);
        return FInCall;
    case GDK_TOUCH_UPDATE:
        return FDroppedTouches.contains(event->touch.sequence);
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        return FDroppedTouches.erase(event->touch.sequence) > 0;
    default:
        return false;
    }
}

// A handler that blocks without a main loop leaves the input of its call
// queued until after it. GDK reads what the display has sent so far; the
// clicks among it go, the rest goes back in the same order.
void TBusyPageGuard::DropQueuedClicks() {
    GdkDisplay* display = gtk_widget_get_display(FView);
    std::vector<TEvent> kept;
    while (TEvent event{gdk_display_get_event(display)}) {
        if (!AimsAtView(event.get()) || !Drops(event.get())) kept.push_back(std::move(event));
    }
    for (const TEvent& event : kept) gdk_display_put_event(display, event.get());
}

void TBusyPageGuard::ShowBusyCursor() {
    GdkWindow* window = gtk_widget_get_window(FView);
    if (!window) return;
    if (!FBusyCursor) FBusyCursor.reset(gdk_cursor_new_from_name(gdk_window_get_display(window), "wait"));
    if (!FBusyCursor) return;
    GdkCursor* page = gdk_window_get_cursor(window);
    FPageCursor.reset(page ? GDK_CURSOR(g_object_ref(page)) : nullptr);
    gdk_window_set_cursor(window, FBusyCursor.get());
    FBusyShown = true;
}

void TBusyPageGuard::HideBusyCursor() {
    if (!FBusyShown) return;
    FBusyShown = false;
    GdkWindow* window = gtk_widget_get_window(FView);
    // A cursor set meanwhile is newer than the page's; it stays.
    if (window && gdk_window_get_cursor(window) == FBusyCursor.get()) gdk_window_set_cursor(window, FPageCursor.get());
    FPageCursor.reset();
}

}  // namespace quorvel
