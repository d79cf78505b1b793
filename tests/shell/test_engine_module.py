"""The executable and its modules: a later start never maps the toolkit or
the engine, and a start without a working window module says so and ends.
Real windows under Xvfb."""
import os
import re
import shutil
import signal
import unittest

from test_instance_guard import GuardTestCase
from xsession import BIN_DIR, Client, exit_code, wait_until

TOOLKIT = re.compile(r"/lib(gtk|gdk|webkit|javascriptcore|soup|glib|gio|gobject)[-_.][^/]*$", re.M)
MODULE_ERROR = "Load wke.dll Error,Please check the file!"


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}


def has_socket(pid):
    """Whether the process holds a socket: a later start has connected to the window."""
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)).startswith("socket:"):
                return True
        except OSError:
            pass
    return False


class LaterStartTest(GuardTestCase):
    def test_a_later_start_held_at_its_hand_over_maps_no_toolkit(self):
        first, window = self.client.start_first()
        self.assertTrue(TOOLKIT.search("\n".join(mapped_files(first.pid))), "the check sees the first's toolkit")
        # Stopped, the first cannot answer: the later start waits at its hand-over.
        first.send_signal(signal.SIGSTOP)
        self.addCleanup(first.send_signal, signal.SIGCONT)
        later = self.client.start()
        wait_until(lambda: has_socket(later.pid), "the later start at its hand-over")
        files = mapped_files(later.pid)
        first.send_signal(signal.SIGCONT)
        self.assertTrue([name for name in files if name.endswith("/libquorvel-core.so")], "the check sees the core")
        self.assertEqual(TOOLKIT.findall("\n".join(files)), [])
        self.assertFalse([name for name in files if "quorvel-window" in name or "quorvel-box" in name])
        self.assertEqual(exit_code(later), 0)
        self.assertIsNone(first.poll())


class MissingModuleTest(GuardTestCase):
    def spoil(self, how):
        module = os.path.join(self.client.folder, "quorvel-window.so")
        os.remove(module)
        if how == "not a library":
            with open(module, "w") as out:
                out.write("not a library\n")
        elif how == "without its entry":
            shutil.copy(os.path.join(BIN_DIR, "quorvel-box.so"), module)

    def test_a_window_module_missing_or_broken_ends_with_the_box(self):
        for how in ("missing", "not a library", "without its entry"):
            with self.subTest(how):
                self.client = Client(self.session, page="")
                self.spoil(how)
                self.assert_start_fails_saying(self.client.start(), MODULE_ERROR)
                self.assertEqual(self.quorvel_windows(), [])

    def test_without_the_box_module_it_says_so_on_standard_error(self):
        self.client = Client(self.session, page="", leave_out=("quorvel-window.so", "quorvel-box.so"))
        process = self.client.start()
        self.assertEqual(exit_code(process), 1)
        self.assertIn(MODULE_ERROR, process.stderr.read().decode())
        self.assertIsNone(self.session.error_box())
        self.assertIn(MODULE_ERROR, self.error_log())


if __name__ == "__main__":
    unittest.main()
