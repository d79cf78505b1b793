// The page's input while it waits for a call, on a real display: a widget
// stands in for the web view, and the display itself delivers the clicks
// and keys (sent events, synced before the guard looks).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/webview/BusyPageGuard.gtk.h"

namespace quorvel {
namespace {

class BusyPageGuardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Sent events are core events, which GDK reads only from core devices.
        g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    }

    BusyPageGuardTest() {
        gtk_container_add(GTK_CONTAINER(FWindow), FView);
        gtk_widget_add_events(FView, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK);
        gtk_widget_set_can_focus(FView, TRUE);
        gtk_window_set_default_size(GTK_WINDOW(FWindow), 200, 200);
        g_signal_connect(FView, "button-press-event", G_CALLBACK(&BusyPageGuardTest::Record), &FSeen);
        g_signal_connect(FView, "button-release-event", G_CALLBACK(&BusyPageGuardTest::Record), &FSeen);
        g_signal_connect(FView, "key-press-event", G_CALLBACK(&BusyPageGuardTest::Record), &FSeen);
        gtk_widget_show_all(FWindow);
        gtk_widget_grab_focus(FView);
        RunUntil([&] { return gdk_window_is_viewable(ViewWindow()); });
        // The pointer's first arrival in the window can take a click or two
        // of its own.
        RunUntil([&] {
            Press();
            Release();
            for (int turn = 0; turn < 100; ++turn)
                if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
            return FSeen.ends_with("press release ");
        });
        FSeen.clear();
    }
    ~BusyPageGuardTest() override {
        FGuard.reset();
        gtk_widget_destroy(FWindow);
    }

    static gboolean Record(GtkWidget*, GdkEvent* event, gpointer seen) {
        std::string& text = *static_cast<std::string*>(seen);
        if (event->type == GDK_BUTTON_PRESS) text += "press ";
        if (event->type == GDK_BUTTON_RELEASE) text += "release ";
        if (event->type == GDK_KEY_PRESS) text += std::string(gdk_keyval_name(event->key.keyval)) + " ";
        return TRUE;
    }

    GdkWindow* ViewWindow() const { return gtk_widget_get_window(FView); }

    // Sent through the display; once this returns, they are on their way in.
    void Press() { Button(GDK_BUTTON_PRESS); }
    void Release() { Button(GDK_BUTTON_RELEASE); }
    void Button(GdkEventType type) {
        gdk_test_simulate_button(ViewWindow(), 50, 50, 1, GdkModifierType(0), type);
        gdk_display_sync(gdk_display_get_default());
    }
    void Key(guint keyval) {
        gdk_test_simulate_key(ViewWindow(), 50, 50, keyval, GdkModifierType(0), GDK_KEY_PRESS);
        gdk_display_sync(gdk_display_get_default());
    }

    // Serves the main loop until done; generous, the machine is shared.
    static void RunUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
        }
    }
    void RunUntilSeen(const std::string& last) {
        RunUntil([&] { return FSeen.ends_with(last); });
    }

    GtkWidget* FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* FView = gtk_event_box_new();
    std::string FSeen;
    std::optional<TBusyPageGuard> FGuard{std::in_place, FView};
};

TEST_F(BusyPageGuardTest, AClickDuringACallServedByTheLoopIsDroppedKeysPass) {
    FGuard->CallBegan();
    Key(GDK_KEY_a);
    Press();
    Release();
    Key(GDK_KEY_b);
    RunUntilSeen("b ");
    FGuard->CallEnded();
    EXPECT_EQ(FSeen, "a b ");
}

TEST_F(BusyPageGuardTest, AClickQueuedUntilAfterTheCallIsDroppedKeysPassInOrder) {
    // A handler that blocks without serving the loop: all comes after it.
    FGuard->CallBegan();
    Key(GDK_KEY_a);
    Press();
    Key(GDK_KEY_b);
    Release();
    Key(GDK_KEY_c);
    FGuard->CallEnded();
    RunUntilSeen("c ");
    EXPECT_EQ(FSeen, "a b c ");
}

TEST_F(BusyPageGuardTest, AClickAfterTheCallArrives) {
    FGuard->CallBegan();
    Press();
    FGuard->CallEnded();
    Release();
    Press();
    Release();
    RunUntilSeen("release ");
    EXPECT_EQ(FSeen, "press release ");
}

TEST_F(BusyPageGuardTest, AClickBegunBeforeTheCallEndsWhole) {
    Press();
    RunUntilSeen("press ");
    FGuard->CallBegan();
    Release();
    FGuard->CallEnded();
    RunUntilSeen("release ");
    EXPECT_EQ(FSeen, "press release ");
}

TEST_F(BusyPageGuardTest, ALastingCallShowsABusyCursorAndGivesThePageItsOwnBack) {
    GdkCursor* page = gdk_cursor_new_from_name(gdk_window_get_display(ViewWindow()), "text");
    gdk_window_set_cursor(ViewWindow(), page);
    FGuard->CallBegan();
    RunUntil([&] { return gdk_window_get_cursor(ViewWindow()) != page; });
    // The display keeps one cursor per name.
    GdkCursor* wait = gdk_cursor_new_from_name(gdk_window_get_display(ViewWindow()), "wait");
    EXPECT_EQ(gdk_window_get_cursor(ViewWindow()), wait);
    g_object_unref(wait);
    FGuard->CallEnded();
    EXPECT_EQ(gdk_window_get_cursor(ViewWindow()), page);
    g_object_unref(page);
}

}  // namespace
}  // namespace quorvel
