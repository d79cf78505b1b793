#pragma once
// While the page waits for one of its calls, its process takes no input:
// what reaches the view meanwhile is handed over only once the call has
// returned, to a page that has moved on (a Send button enabled again). So
// clicks and taps on the view during a call are dropped, and a call that
// lasts shows a busy cursor over the view. Keys are left alone: a barcode
// scanner's characters must all arrive, in order.

#include <gtk/gtk.h>

#include <memory>
#include <set>

#include "platform/webview/ScriptCallListener.h"

namespace quorvel {

class TBusyPageGuard : public TScriptCallListener {
public:
    explicit TBusyPageGuard(GtkWidget* view);
    ~TBusyPageGuard();
    TBusyPageGuard(const TBusyPageGuard&) = delete;
    TBusyPageGuard& operator=(const TBusyPageGuard&) = delete;

    void CallBegan() noexcept override;
    void CallEnded() noexcept override;

private:
    struct TCursorUnref {
        void operator()(GdkCursor* cursor) const { g_object_unref(cursor); }
    };
    using TCursor = std::unique_ptr<GdkCursor, TCursorUnref>;

    static gboolean OnEvent(GtkWidget*, GdkEvent* event, gpointer guard);
    static gboolean OnBusyForAWhile(gpointer guard);
    bool AimsAtView(const GdkEvent* event) const;
    bool Drops(const GdkEvent* event);
    void DropQueuedClicks();
    void ShowBusyCursor();
    void HideBusyCursor();

    GtkWidget* FView;
    bool FInCall = false;
    guint FBusyTimer = 0;
    TCursor FBusyCursor;
    TCursor FPageCursor;  // what the page showed before; may be empty
    bool FBusyShown = false;
    // A press dropped takes its release with it, and a touch its whole
    // sequence, so that the page never sees half a click.
    std::set<guint> FDroppedButtons;
    std::set<GdkEventSequence*> FDroppedTouches;
};

}  // namespace quorvel
