"""The main window, its web view and its tray icon, on real windows under Xvfb."""
import http.server
import os
import pathlib
import signal
import threading
import unittest

from xsession import Client, XSession, exit_code, wait_until

GREEN = "<html><body style='background:#00ff00'></body></html>"
# Green on its first load in this window, red once reloaded.
GREEN_ONCE = """<html><body><script>
  const loads = Number(sessionStorage.getItem("loads") || 0) + 1;
  sessionStorage.setItem("loads", loads);
  document.body.style.background = loads == 1 ? "#00ff00" : "#ff0000";
</script></body></html>"""
OUTER_SIZE = (1346, 846)


class MainWindowTest(unittest.TestCase):
    def setUp(self):
        self.session = XSession()
        self.addCleanup(self.session.close)

    def start(self, **client_options):
        self.client = Client(self.session, **client_options)
        return self.client.start_first()

    def is_minimised(self, window):
        return "_NET_WM_STATE_HIDDEN" in self.session.atoms(window, "_NET_WM_STATE")

    def test_caption_size_buttons_icon_and_page(self):
        process, window = self.start(page=GREEN)
        self.client.wait_for_colour(window, "#00FF00")
        self.assertIn('"Quorvel"', self.session.run(["xprop", "-id", str(window), "_NET_WM_NAME"]))
        left, right, top, bottom = wait_until(lambda: self.session.cardinals(window, "_NET_FRAME_EXTENTS"),
                                              "the frame")
        width, height = self.session.client_size(window)
        self.assertEqual((width + left + right, height + top + bottom), OUTER_SIZE)
        actions = self.session.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertIn("_NET_WM_ACTION_RESIZE", actions)
        self.assertFalse({"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"} & actions)
        self.assertIn("Icon (64 x 64)", self.session.run(["xprop", "-id", str(window), "_NET_WM_ICON"]))

    def test_a_maximised_window_hidden_and_shown_comes_back_maximised(self):
        process, window = self.start(page="<html><body style='background:#00ff00' onload='JsMaxFrm()'></body></html>")
        maximised = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        wait_until(lambda: maximised <= self.session.atoms(window, "_NET_WM_STATE"), "the page to maximise")
        icon = self.client.tray_icon(window)
        self.session.click(*icon)
        wait_until(lambda: not self.session.is_viewable(window), "a click to hide")
        self.session.click(*icon)
        wait_until(lambda: self.session.is_viewable(window), "a click to show")
        wait_until(lambda: maximised <= self.session.atoms(window, "_NET_WM_STATE"), "the window maximised again")

    def test_close_requests_only_minimise(self):
        process, window = self.start(page=GREEN)
        self.session.run(["xdotool", "windowactivate", "--sync", str(window), "key", "alt+F4"], check=True)
        wait_until(lambda: self.is_minimised(window), "Alt+F4 to minimise")
        self.session.run(["wmctrl", "-i", "-a", str(window)], check=True)
        wait_until(lambda: not self.is_minimised(window), "the window back")
        self.session.run(["wmctrl", "-i", "-c", str(window)], check=True)
        wait_until(lambda: self.is_minimised(window), "a close request to minimise")
        self.assertIsNone(process.poll())
        self.client.tray_icon(window)

    def test_tray_click_toggles_hidden_and_shown_without_reloading(self):
        process, window = self.start(page=GREEN_ONCE)
        self.client.wait_for_colour(window, "#00FF00")
        icon = self.client.tray_icon(window)
        self.session.click(*icon)
        wait_until(lambda: not self.session.is_viewable(window), "a click to hide")
        self.session.click(*icon)
        wait_until(lambda: self.session.is_viewable(window), "a click to show")
        wait_until(lambda: self.session.active_window() == str(window), "the shown window active")
        # A double click acts once: the window ends up hidden.
        self.session.click(*icon, repeat=2)
        wait_until(lambda: not self.session.is_viewable(window), "a double click to hide")
        self.session.click(*icon)
        wait_until(lambda: self.session.is_viewable(window), "a click to show again")
        self.client.wait_for_colour(window, "#00FF00", "the page as it was, not reloaded")

    def test_exit_entry_ends_the_program_while_hidden(self):
        process, window = self.start(page=GREEN)
        self.client.wait_for_colour(window, "#00FF00")
        self.session.click(*self.client.tray_icon(window))
        wait_until(lambda: not self.session.is_viewable(window), "the window hidden by a tray click")
        self.session.click(*self.client.tray_icon(window), button=3)
        wait_until(lambda: self.session.run(["xdotool", "search", "--onlyvisible", "--class", "quorvel"]),
                   "the tray menu")
        self.session.key("Down", "Return")
        self.assertEqual(exit_code(process), 0)
        self.assertFalse(self.session.is_viewable(window))

    def test_termination_signals_end_the_program_in_order(self):
        page = "<script>JsWriteLog('before the signal')</script>" + GREEN
        for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=signal_number.name):
                process, window = self.start(page=page)
                self.client.wait_for_colour(window, "#00FF00")
                process.send_signal(signal_number)
                self.assertEqual(exit_code(process), 0)
                logs = os.path.join(self.client.folder, "quorvel.Log")
                text = "".join(pathlib.Path(logs, name).read_text(encoding="utf-8-sig") for name in os.listdir(logs))
                self.assertIn("before the signal", text)

    def test_without_settings_the_bare_default_address_is_loaded(self):
        # Had a scheme been added, this server would answer with a green page.
        requests = []

        class Green(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.end_headers()
                self.wfile.write(GREEN.encode())

            def log_message(self, *args):
                pass

        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 80), Green)
        except OSError:
            self.skipTest("port 80 is taken")
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        process, window = self.start()
        # The engine's own message that it cannot show the address.
        wait_until(lambda: self.client.text_in_top_left(window), "the engine's message")
        self.assertEqual(requests, [])

    def test_missing_web_extension_is_an_error_and_exit_code_1(self):
        self.client = Client(self.session, page=GREEN, extension=False)
        process = self.client.start()
        box = wait_until(self.session.error_box, "the error box")
        self.assertFalse(self.session.is_viewable(self.client.guard_window()))
        self.session.run(["xdotool", "windowactivate", "--sync", box, "key", "Return"], check=True)
        self.assertEqual(exit_code(process), 1)
        self.assertIn(b"Load wke.dll Error,Please check the file!", process.stderr.read())

    def test_the_engine_error_box_ends_at_logout(self):
        self.client = Client(self.session, page=GREEN, extension=False)
        process = self.client.start()
        wait_until(self.session.error_box, "the error box")
        process.send_signal(signal.SIGTERM)
        self.assertEqual(exit_code(process), 1)


if __name__ == "__main__":
    unittest.main()
