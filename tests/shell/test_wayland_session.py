"""The client on a Wayland desktop: Weston with XWayland, WAYLAND_DISPLAY and
DISPLAY both set. What the screen shows is read from the compositor's output."""
import os
import pathlib
import re
import unittest

from test_main_window import OUTER_SIZE
from xsession import Client, WaylandSession, exit_code, wait_until

GREEN = "#00FF00"
# Green once its script has run; hides the window when the settings file says so.
PAGE = """<html><body><script>
  document.body.style.background = "#00ff00";
  JsWriteLog("page ran on Wayland");
  const poll = setInterval(() => {
    if (JsReadIni("test", "hide") == "1") { clearInterval(poll); JsCloseFrm(); }
  }, 200);
</script></body></html>"""


class WaylandSessionTest(unittest.TestCase):
    def setUp(self):
        self.session = WaylandSession()
        self.addCleanup(self.session.close)
        self.client = Client(self.session, page=PAGE)

    def log_text(self):
        logs = pathlib.Path(self.client.folder, "quorvel.Log")
        return "".join(log.read_text(encoding="utf-8-sig") for log in logs.glob("*")) if logs.is_dir() else ""

    def frame(self, window):
        """The window manager's frame around the window."""
        tree = self.session.run(["xwininfo", "-tree", "-id", str(window)])
        return int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree)[1], 16)

    def main_windows(self):
        return [w[0] for w in self.session.windows_named("Quorvel") if w[1] > 100 and self.session.is_viewable(w[0])]

    def test_window_and_page_through_xwayland(self):
        process, window = self.client.start_first()
        self.assertIn('"Quorvel"', self.session.run(["xprop", "-id", str(window), "_NET_WM_NAME"]))
        # Weston sets no _NET_FRAME_EXTENTS; its frame window is the outer size.
        frame = self.frame(window)
        wait_until(lambda: self.session.client_size(frame) == OUTER_SIZE, "the outer size")
        self.client.wait_for_colour(window, GREEN)
        wait_until(lambda: "page ran on Wayland" in self.log_text(), "the page's log line")

    def test_a_session_wide_gdk_backend_still_opens_the_window(self):
        process, window = self.client.start_first(GDK_BACKEND="wayland")
        self.client.wait_for_colour(window, GREEN)

    def test_second_start_shows_the_hidden_window_above_another(self):
        first, window = self.client.start_first()
        self.client.wait_for_colour(window, GREEN)
        self.session.spawn(["xmessage", "-geometry", "1500x900+0+0", "cover"])
        wait_until(lambda: self.client.colour_in_middle(window) not in (None, GREEN), "the cover over the window")
        with open(os.path.join(self.client.folder, "SetConfig.ini"), "a") as settings:
            settings.write("[test]\nhide=1\n")
        wait_until(lambda: not self.session.is_viewable(window), "the page to hide the window")
        # As a Wayland launcher starts it.
        later = self.client.start(XDG_ACTIVATION_TOKEN="quorvel-wayland-token")
        self.assertEqual(exit_code(later), 0, later.stderr.read())
        wait_until(lambda: self.session.is_viewable(window), "the window shown again")
        self.client.wait_for_colour(window, GREEN, "the window above the cover")
        self.assertEqual(self.main_windows(), [window])
        self.assertIsNone(first.poll())


if __name__ == "__main__":
    unittest.main()
