"""The shell's Windows back end in real windows: ShellProbe.exe (the main
window without its web view) under wine64, on Xvfb with xfwm4 and the tint2
tray. Wine puts each Windows top-level window on an X window of its own and
docks tray icons in the X tray, so the checks are those of the Linux shell's
tests. Each test has its own display and ends its Wine server."""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "shell"))
from xsession import XSession, exit_code, wait_until  # noqa: E402

WINE_RUN = os.environ.get("QUORVEL_WINE_RUN", "build-windows/wine-run")
PROBE = os.environ.get("QUORVEL_SHELL_PROBE", "build-windows/tests/ShellProbe.exe")
PREFIX = os.environ.get("QUORVEL_GUI_WINEPREFIX", "build-windows/wineprefix-gui")
PROGRAM_DIR = os.environ.get("QUORVEL_PROGRAM_DIR", "build-windows/bin")
ENGINE_ERROR = "Load wke.dll Error,Please check the file!"


class WineSession(XSession):
    def __init__(self):
        super().__init__()
        # The Mono and Gecko installers would ask on screen when the prefix
        # is made.
        self.env.update(QUORVEL_WINEPREFIX=PREFIX, WINEPREFIX=PREFIX, WINEDLLOVERRIDES="mscoree,mshtml=")

    def close(self):
        # No Wine server outlives its test: the next one has another display.
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)
        super().close()


class WindowsShellTest(unittest.TestCase):
    def setUp(self):
        self.session = WineSession()
        self.addCleanup(self.session.close)

    def start(self, *args):
        return self.session.spawn([WINE_RUN, PROBE, *args], stdout=subprocess.PIPE)

    def main_window(self):
        windows = [w for w in self.session.windows_named("Quorvel") if w[1] > 100]
        return windows[0][0] if windows else None

    def start_first(self):
        process = self.start()
        window = wait_until(self.main_window, "the main window")
        wait_until(lambda: self.session.is_viewable(window), "the window on screen")
        return process, window

    def tray_icon(self):
        """Middle of the docked icon: Wine's tray window, the one child of
        tint2's window that is viewable, once it stays in place."""
        def docked():
            tree = self.session.run(["xwininfo", "-root", "-tree"])
            found = re.findall(r"0x[0-9a-f]+ \(has no name\): \(\"explorer.exe\" \"explorer.exe\"\)  "
                               r"(\d+)x(\d+)\+0\+0  \+(\d+)\+(\d+)", tree)
            icons = [tuple(map(int, f)) for f in found if int(f[0]) > 1 and int(f[3]) > 900]
            return icons[0] if icons else None
        readings = []

        def settled():
            readings.append(docked())
            recent = readings[-3:]
            return recent[0] if len(recent) == 3 and recent[0] and recent.count(recent[0]) == 3 else None
        width, height, x, y = wait_until(settled, "the tray icon in its place")
        return x + width // 2, y + height // 2

    def menu(self):
        """Middle of the probe's popup menu on screen."""
        tree = self.session.run(["xwininfo", "-root", "-children"])
        for found in re.finditer(r"(0x[0-9a-f]+) \(has no name\): \(\"shellprobe.exe\" \"shellprobe.exe\"\)  "
                                 r"(\d+)x(\d+)\+-?\d+\+-?\d+  \+(\d+)\+(\d+)", tree):
            window, width, height, x, y = int(found[1], 16), *map(int, found.groups()[1:])
            if 1 < width < 600 and 1 < height < 600 and self.session.is_viewable(window):
                return x + width // 2, y + height // 2
        return None

    def is_minimised(self, window):
        return "_NET_WM_STATE_HIDDEN" in self.session.atoms(window, "_NET_WM_STATE")

    def assert_normal_front_and_active(self, window):
        wait_until(lambda: self.session.is_viewable(window), "the window on screen")
        wait_until(lambda: not self.is_minimised(window), "the window no longer minimised")
        wait_until(lambda: self.session.active_window() == str(window), "the window active")
        wait_until(lambda: self.session.top_window() == window, "the window on top")

    def second_start(self):
        later = self.start()
        self.assertEqual(exit_code(later), 0)
        self.assertEqual(len([w for w in self.session.windows_named("Quorvel") if w[1] > 100]), 1)

    def test_caption_size_buttons_and_close_only_minimises(self):
        process, window = self.start_first()
        self.assertIn('"Quorvel"', self.session.run(["xprop", "-id", str(window), "_NET_WM_NAME"]))
        # The outer size 1346 x 846 is that of Windows' own frame, which Wine
        # takes off for the X window: 4 pixels each side and a caption of 19
        # above its border (Wine's metrics at 96 dpi). Xfwm4 then draws a
        # frame of its own around that, so on X the outer size is not 1346 x
        # 846; on Windows it is.
        self.assertEqual(self.session.client_size(window), (1346 - 2 * 4, 846 - 2 * 4 - 19))
        actions = self.session.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertIn("_NET_WM_ACTION_RESIZE", actions)
        self.assertFalse({"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"} & actions)
        self.assertIn("Icon (32 x 32)", self.session.run(["xprop", "-id", str(window), "_NET_WM_ICON"]))
        # The window manager's close (its button, or a request from another
        # process) reaches the window as WM_CLOSE. Alt+F4 is not checked
        # here: xdotool's key goes to the X focus, which Wine's window under
        # xfwm4 on Xvfb does not get by an activation from outside.
        for _ in range(2):
            self.session.run(["wmctrl", "-i", "-c", str(window)], check=True)
            wait_until(lambda: self.is_minimised(window), "a close request to minimise")
            self.session.run(["wmctrl", "-i", "-a", str(window)], check=True)
            wait_until(lambda: not self.is_minimised(window), "the window back")
        self.assertIsNone(process.poll())

    def test_second_start_restores_a_minimised_and_a_hidden_window(self):
        process, window = self.start_first()
        self.session.run(["xdotool", "windowminimize", "--sync", str(window)], check=True)
        self.second_start()
        self.assert_normal_front_and_active(window)
        self.session.click(*self.tray_icon())
        wait_until(lambda: not self.session.is_viewable(window), "a tray click to hide")
        self.second_start()
        self.assert_normal_front_and_active(window)
        self.assertIsNone(process.poll())

    def test_a_second_start_gives_up_on_a_stopped_first_one_which_works_on_when_resumed(self):
        # SIGSTOP stops the whole Wine process, so its window's thread takes
        # no message: the hand-over's deadline ends the wait.
        process, window = self.start_first()
        os.kill(process.pid, signal.SIGSTOP)
        try:
            later = self.session.spawn([WINE_RUN, PROBE], stderr=subprocess.PIPE)
            self.assertEqual(exit_code(later), 1)
            self.assertIn("the running Quorvel does not answer (no reply within 5 s)", later.stderr.read().decode())
        finally:
            os.kill(process.pid, signal.SIGCONT)
        self.session.run(["xdotool", "windowminimize", "--sync", str(window)], check=True)
        self.second_start()
        self.assert_normal_front_and_active(window)
        self.assertIsNone(process.poll())

    def test_a_guard_whose_window_is_gone_sends_a_second_start_away_quietly(self):
        # As on Linux: a handle that names no window is not an answer to
        # wait for, and the holder of the guard stays the only instance.
        holder = self.start("stale")
        self.assertEqual(holder.stdout.readline().decode().split(), ["stale"])
        later = self.session.spawn([WINE_RUN, PROBE], stderr=subprocess.PIPE)
        self.assertEqual(exit_code(later), 0)
        self.assertNotIn("ShellProbe:", later.stderr.read().decode())
        self.assertIsNone(self.main_window())
        self.assertIsNone(holder.poll())

    def window_of(self, process):
        """The main window that the process shows: a new client's X windows
        may get the ids of a gone one's, so only its pid tells them apart."""
        return next((w[0] for w in self.session.windows_named("Quorvel")
                     if w[1] > 100 and self.session.cardinals(w[0], "_NET_WM_PID") == [process.pid]), None)

    def assert_a_start_after_the_first_was_ended_becomes_the_first(self, end):
        # The system frees the guard's mapping with the ended process, so
        # the next start takes the guard and shows a window of its own.
        first, _ = self.start_first()
        end(first)
        exit_code(first)
        later = self.start()
        window = wait_until(lambda: self.window_of(later), "the new start's own window")
        wait_until(lambda: self.session.is_viewable(window), "the window on screen")
        self.assertIsNone(later.poll())

    def test_a_start_after_the_first_one_was_ended_from_task_manager_becomes_the_first(self):
        # End task: TerminateProcess, from another Windows program.
        self.assert_a_start_after_the_first_was_ended_becomes_the_first(
            lambda first: self.session.run([WINE_RUN, "taskkill", "/f", "/im", os.path.basename(PROBE)], check=True))

    def test_a_start_after_the_first_ones_wine_process_was_killed_becomes_the_first(self):
        self.assert_a_start_after_the_first_was_ended_becomes_the_first(lambda first: first.kill())

    def test_twenty_starts_at_once_make_one_window(self):
        starts = [self.start() for _ in range(20)]
        survivors = wait_until(lambda: [p for p in starts if p.poll() is None] if
                               sum(p.poll() is None for p in starts) == 1 else None, "all but one start to end")
        self.assertTrue(all(p.returncode == 0 for p in starts if p is not survivors[0]))
        window = wait_until(self.main_window, "the main window")
        wait_until(lambda: self.session.is_viewable(window), "the window on screen")
        self.assertEqual(len([w for w in self.session.windows_named("Quorvel") if w[1] > 100]), 1)

    def test_tray_click_toggles_and_the_exit_entry_ends_with_0(self):
        process, window = self.start_first()
        icon = self.tray_icon()
        self.session.click(*icon)
        wait_until(lambda: not self.session.is_viewable(window), "a click to hide")
        self.session.click(*icon)
        self.assert_normal_front_and_active(window)
        self.session.click(*icon)
        wait_until(lambda: not self.session.is_viewable(window), "a click to hide again")
        self.session.click(*icon, button=3)
        # Its one entry fills the menu.
        self.session.click(*wait_until(self.menu, "the tray menu"))
        self.assertEqual(exit_code(process), 0)
        self.assertEqual(process.stdout.read().decode().split(), ["shown", "shown"])

    def test_the_open_file_dialog_sits_on_the_window_and_closing_it_chooses_nothing(self):
        # Choosing a file is not driven here: typing a path needs the X
        # focus, which Wine's dialog under xfwm4 on Xvfb does not get by an
        # activation from outside (see the close test).
        process = self.start("choose")
        window = wait_until(self.main_window, "the window")
        dialog = wait_until(lambda: [w for w in self.session.windows_named("Open")
                                     if self.session.is_viewable(w[0])], "the open-file dialog")[0][0]
        self.assertIn(hex(window), self.session.run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"]))
        self.session.run(["wmctrl", "-i", "-c", str(dialog)], check=True)
        self.assertEqual(exit_code(process), 0)
        self.assertEqual(process.stdout.read().decode().split()[-1], "cancelled")


class ProgramWithoutEngineTest(unittest.TestCase):
    """quorvel.exe as built: there is no web view for Windows yet, so it
    ends as the program does when its engine is missing."""

    def setUp(self):
        self.session = WineSession()
        self.addCleanup(self.session.close)
        self.folder = tempfile.mkdtemp(prefix="install-", dir=self.session.root)
        shutil.copy2(os.path.join(PROGRAM_DIR, "quorvel.exe"), self.folder)

    def start(self):
        return self.session.spawn([WINE_RUN, os.path.join(self.folder, "quorvel.exe")], stderr=subprocess.PIPE)

    def assert_said_everywhere_and_ended_with_1(self, process):
        self.assertEqual(exit_code(process), 1)
        self.assertIn(ENGINE_ERROR, process.stderr.read().decode())
        logs = pathlib.Path(self.folder, "quorvel.exe.Log")
        self.assertIn(ENGINE_ERROR, "".join(log.read_text(encoding="utf-8-sig") for log in logs.glob("ERR-*")))
        self.assertEqual(self.session.windows_named("Quorvel"), [])

    def test_a_box_says_the_engine_is_missing_and_the_start_ends_with_1(self):
        shutil.copy2(os.path.join(PROGRAM_DIR, "quorvel-box.dll"), self.folder)
        process = self.start()
        box = wait_until(lambda: [w for w in self.session.windows_named("quorvel")
                                  if self.session.is_viewable(w[0])], "the error box")[0][0]
        self.assertIsNone(process.poll())  # the box holds the start until it is closed
        self.session.run(["wmctrl", "-i", "-c", str(box)], check=True)
        self.assert_said_everywhere_and_ended_with_1(process)

    def test_without_the_box_module_standard_error_and_the_log_say_it(self):
        self.assert_said_everywhere_and_ended_with_1(self.start())


if __name__ == "__main__":
    unittest.main()
