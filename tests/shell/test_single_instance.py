"""One instance per user login, checked on real windows under Xvfb."""
import os
import signal
import unittest

from xsession import Client, XSession, exit_code, stop, wait_until

GREEN = "<html><body style='background:#00ff00'></body></html>"


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.session = XSession()
        self.addCleanup(self.session.close)
        self.client = Client(self.session, page=GREEN)

    def assert_normal_front_and_active(self, window):
        wait_until(lambda: self.session.is_viewable(window), "the window on screen")
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.session.atoms(window, "_NET_WM_STATE"),
                   "the window no longer minimised")
        wait_until(lambda: self.session.active_window() == str(window), "the window active")
        wait_until(lambda: self.session.top_window() == window, "the window on top")

    def second_start(self, window, **env):
        windows_before = set(self.session.managed_windows()) | {window}
        later = self.client.start(**env)
        self.assertEqual(exit_code(later), 0, later.stderr.read())
        self.assertLessEqual(set(self.session.managed_windows()), windows_before)

    def test_second_start_restores_a_minimised_window_and_passes_its_token_on(self):
        first, window = self.client.start_first()
        self.session.run(["xdotool", "windowminimize", "--sync", str(window)], check=True)
        self.second_start(window, DESKTOP_STARTUP_ID="quorvel-test-token")
        self.assert_normal_front_and_active(window)
        startup_id = self.session.run(["xprop", "-id", str(window), "_NET_STARTUP_ID"])
        self.assertIn('"quorvel-test-token"', startup_id)
        self.assertIsNone(first.poll())

    def test_second_start_shows_a_hidden_window(self):
        first, window = self.client.start_first()
        self.session.click(*self.client.tray_icon(window))
        wait_until(lambda: not self.session.is_viewable(window), "the window hidden")
        self.second_start(window)
        self.assert_normal_front_and_active(window)

    def test_second_start_brings_a_covered_window_to_the_front_without_hiding_it(self):
        first, window = self.client.start_first()
        self.session.spawn(["xmessage", "-geometry", "1500x900+0+0", "cover"])
        covering = wait_until(lambda: self.session.run(["xdotool", "search", "--onlyvisible", "--classname", "xmessage"]),
                              "the covering window").split()[0]
        wait_until(lambda: self.session.top_window() == int(covering), "the cover on top")
        self.second_start(window)
        self.assert_normal_front_and_active(window)

    def test_second_start_never_opens_the_display(self):
        # A later instance that tried to open a window would fail here.
        first, window = self.client.start_first()
        later = self.client.start(DISPLAY=":9999")
        self.assertEqual(exit_code(later), 0)
        self.assertEqual(later.stderr.read(), b"")
        self.assertIsNone(first.poll())

    def test_twenty_starts_at_once_make_one_window(self):
        starts = [self.client.start() for _ in range(20)]
        survivors = wait_until(lambda: [p for p in starts if p.poll() is None] if
                               sum(p.poll() is None for p in starts) == 1 else None, "all but one start to end")
        self.assertTrue(all(p.returncode == 0 for p in starts if p is not survivors[0]))
        window = wait_until(self.client.guard_window, "the window's handle")
        wait_until(lambda: self.session.is_viewable(window), "the window on screen")
        self.assertEqual(len([w for w in self.session.managed_windows()
                              if "Quorvel" in self.session.run(["xprop", "-id", str(w), "WM_NAME"])]), 1)

    def test_a_killed_first_instance_never_blocks_the_next_start(self):
        first, window = self.client.start_first()
        first.send_signal(signal.SIGKILL)
        first.wait()
        second, new_window = self.client.start_first()
        self.assertIsNone(second.poll())
        stop(second)


if __name__ == "__main__":
    unittest.main()
