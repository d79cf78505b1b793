"""WebKit's developer tools for the page developer, on real windows under Xvfb."""
import datetime
import os
import unittest

from xsession import Client, XSession, stop, wait_until

PAGE = """<html><body style='background:#00ff00'><script>
  console.log("page console line " + (6 * 7));
  addEventListener("keydown", (e) => JsWriteLog("page got " + e.key));
</script></body></html>"""


class PageInspectorTest(unittest.TestCase):
    def setUp(self):
        self.session = XSession(tray=False)
        self.addCleanup(self.session.close)

    def windows_besides(self, window):
        return [w for w in self.session.managed_windows() if w != window]

    def start(self, **env):
        self.client = Client(self.session, page=PAGE)
        process, window = self.client.start_first(**env)
        self.addCleanup(stop, process)
        self.client.wait_for_colour(window, "#00FF00")
        self.session.run(["xdotool", "windowactivate", "--sync", str(window)], check=True)
        return process, window

    def page_log(self):
        log = os.path.join(self.client.folder, "quorvel.Log", f"{datetime.date.today():%Y-%m-%d}.log")
        try:
            with open(log, encoding="utf-8-sig") as text:
                return text.read()
        except FileNotFoundError:
            return ""

    def test_each_key_opens_the_inspector_in_a_window_of_its_own(self):
        for key, page_sees in (("F12", "page got F12"), ("ctrl+shift+i", "page got I")):
            with self.subTest(key=key):
                process, window = self.start(QUORVEL_INSPECTOR="1")
                size = self.session.client_size(window)
                self.session.key(key)
                inspector = wait_until(lambda: self.windows_besides(window), "the inspector's window")
                self.assertIn("Web Inspector", self.session.run(["xprop", "-id", str(inspector[0]), "WM_NAME"]))
                self.assertEqual(self.session.client_size(window), size, "the page's window changed")
                stop(process)
                self.assertIn("console log: page console line 42", process.stderr.read().decode())
                self.assertNotIn(page_sees, self.page_log(), "the page saw the inspector's key")

    def test_without_the_variable_the_keys_reach_the_page_and_no_inspector_opens(self):
        for value in (None, "0"):
            with self.subTest(QUORVEL_INSPECTOR=value):
                process, window = self.start(**({} if value is None else {"QUORVEL_INSPECTOR": value}))
                self.session.key("F12")
                self.session.key("ctrl+shift+i")
                wait_until(lambda: "page got F12" in self.page_log() and "page got I" in self.page_log(),
                           "the keys to reach the page")
                self.assertEqual(self.windows_besides(window), [])
                stop(process)
                self.assertNotIn("page console line", process.stderr.read().decode())


if __name__ == "__main__":
    unittest.main()
