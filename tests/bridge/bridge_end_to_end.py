#!/usr/bin/env python3
"""End-to-end tests of the script bridge: a real web view under Xvfb with
xfwm4, a page served from loopback that calls the script functions and
reports what it received, the window checked from outside with xprop,
xwininfo and xdotool.

Usage: dbus-run-session -- bridge_end_to_end.py HARNESS WEBEXT_FOLDER [unittest options]
(xfwm4 needs a session bus for its settings.)
"""

import atexit
import http.server
import json
import os
import queue
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
sys.path.insert(0, os.path.join(HERE, "..", "relay"))
from relay_peer import decrypt, encrypt  # noqa: E402  the relay tests' independent codec
HARNESS = WEBEXT = None
TIMEOUT = 60  # seconds; generous, the machine is shared


# Killed at exit whatever happened, so that no X server outlives the test.
STARTED = []
atexit.register(lambda: [process.kill() for process in STARTED if process.poll() is None])


def wait_until(predicate, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def descendants(root):
    """The processes below root, with their command names."""
    parents, commands = {}, {}
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                commands[int(entry)] = os.path.basename(cmdline.read().split(b"\0")[0]).decode(errors="replace")
        except (OSError, ValueError, IndexError):
            continue
    found, frontier = {}, [root]
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent and pid not in found:
                found[pid] = commands.get(pid, "")
                frontier.append(pid)
    return found


def kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class PageServer:
    """Serves the pages and carries reports and commands between page and test."""

    def __init__(self):
        self.reports = queue.Queue()
        self.commands = queue.Queue()
        # The back-end's part: POST /jfserver answers "echo " + the text, once
        # relay_release is set.
        self.relay_key = b""
        self.relay_plain = queue.Queue()
        self.relay_release = threading.Event()
        self.relay_release.set()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/command":
                    # A long poll that gives up its turn as soon as the page
                    # has gone (reload, crash), so that no command is lost.
                    for _ in range(50):
                        if self.page_gone():
                            return
                        try:
                            command = outer.commands.get(timeout=0.2)
                        except queue.Empty:
                            continue
                        return self.answer(200, command.encode())
                    return self.answer(204, b"")
                name = os.path.basename(self.path.split("?")[0])
                path = os.path.join(PAGES, name)
                if not os.path.isfile(path):
                    return self.answer(404, b"")
                with open(path, "rb") as page:
                    self.answer(200, page.read(), "text/html; charset=utf-8")

            def do_POST(self):
                body = self.rfile.read(int(self.headers["Content-Length"]))
                if self.path == "/jfserver":
                    plain = decrypt(body, outer.relay_key).rstrip(b"\0")
                    outer.relay_plain.put(plain)
                    outer.relay_release.wait(TIMEOUT)
                    return self.answer(200, encrypt(b"echo " + plain, outer.relay_key))
                outer.reports.put(json.loads(body))
                self.answer(200, b"")

            def page_gone(self):
                readable, _, _ = select.select([self.connection], [], [], 0)
                return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""

            def answer(self, status, body, content_type="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # a page that went away (reload, navigation) mid poll

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, page, host="127.0.0.1"):
        return "http://%s:%d/%s" % (host, self.port, page)

    def next_report(self, phase):
        deadline = time.monotonic() + TIMEOUT
        while True:
            report = self.reports.get(timeout=max(0.1, deadline - time.monotonic()))
            if report.get("phase", "result") == phase:
                return report

    def run(self, script):
        """Runs a script expression in the trusted page; its {type, value}."""
        self.commands.put(script)
        return self.next_report("result")

    def start(self, script):
        self.commands.put(script)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Display:
    """Xvfb on a free display with xfwm4 as window manager."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                                      "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        STARTED.append(self.xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = subprocess.Popen(["xfwm4", "--compositor=off"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        STARTED.append(self.wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x("xprop", "-root"), "the window manager")

    def x(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=TIMEOUT).stdout

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            process.wait(timeout=TIMEOUT)


class BridgeTest(unittest.TestCase):
    display = None

    @classmethod
    def setUpClass(cls):
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="bridge-e2e-")
        shutil.copy(HARNESS, self.folder)
        shutil.copytree(WEBEXT, os.path.join(self.folder, "webext"))
        self.server = PageServer()
        self.harness = None

    def tearDown(self):
        if self.harness:
            for pid in descendants(self.harness.pid):
                kill(pid)
            kill(self.harness.pid)
            self.harness.wait(timeout=TIMEOUT)
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def launch(self, page="trusted.html", code_set=None):
        command = [os.path.join(self.folder, os.path.basename(HARNESS)), self.server.url(page)]
        if code_set:
            command.append(code_set)
        self.harness = subprocess.Popen(command, env=self.display.env, cwd="/", start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = self.server.next_report("parse")
        self.assertNotIn("error", report)
        self.window = wait_until(lambda: self.display.x("xdotool", "search", "--onlyvisible", "--pid",
                                                         str(self.harness.pid)).split(), "the window")[0]
        return report

    def wm_state(self):
        return self.display.x("xprop", "-id", self.window, "_NET_WM_STATE")

    def is_mapped(self):
        return "IsViewable" in self.display.x("xwininfo", "-id", self.window)

    def expect_empty(self, script):
        self.assertEqual(self.server.run(script), {"type": "undefined", "value": None}, script)


class ScriptFunctionsTest(BridgeTest):
    def test_calls_at_parse_time_with_the_conversions(self):
        report = self.launch(code_set="GBK")
        self.assertEqual(report["types"], ",".join(["function"] * 19))
        self.assertEqual(report["lengths"], "2,0,0,3,0,2,3,2,0,0,0,0,0,1,0,1,0,0,1")
        expected = {
            "exeStr": '"kl"', "exeStrExtra": '"kl"', "empties": ",".join(["undefined"] * 7),
            "readMissing": '""', "write": "true", "readBack": '"value 1"',
            # GBK has no emoji: best fit or "?"; the rest survives.
            "writeOutside": "true", "readOutside": '"中文€?"',
            "writeNul": "true", "readNul": '"before"',
            "writeNonStrings": "true", "readNonStrings": '"object"',
            "writeMissing": "true", "readMissingArgs": '"undefined"',
            "writeEmpty": "true", "readEmpty": '""',
            "log": "undefined", "computerName": json.dumps(socket.gethostname()), "httpOff": '""',
            # A function called while another's arguments are converted does not start.
            "reentry": "undefined", "inner": "undefined", "afterReentry": '"kl"',
        }
        self.assertEqual({key: report[key] for key in expected}, expected)
        with open(os.path.join(self.folder, "SetConfig.ini"), "rb") as settings:
            self.assertIn(b"outside=\xd6\xd0\xce\xc4\x80?", settings.read())  # GBK (CP936) bytes

    def test_refused_settings_write_gives_the_empty_value(self):
        self.launch()
        settings = os.path.join(self.folder, "SetConfig.ini")
        os.remove(settings)
        os.mkdir(settings)  # refused even for root
        self.expect_empty('JsWriteIni("a", "b", "c")')
        self.assertEqual(os.listdir(settings), [])
        self.assertEqual(self.server.run('JsReadIni("a", "b")'), {"type": "string", "value": ""})

    def test_window_functions(self):
        self.launch()
        self.expect_empty("JsMaxFrm(1, 2)")
        wait_until(lambda: "MAXIMIZED_HORZ" in self.wm_state(), "maximised")
        self.expect_empty("JsMaxFrm()")
        self.assertIn("MAXIMIZED_VERT", self.wm_state())

        self.expect_empty("JsMinFrm()")
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.wm_state(), "minimised")
        self.expect_empty("JsActiveFrm()")
        self.expect_empty("JsGetPrintNames()")  # one more round trip for the window manager
        self.assertIn("_NET_WM_STATE_HIDDEN", self.wm_state())

        self.display.x("xdotool", "windowactivate", "--sync", self.window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(), "restored")
        self.expect_empty("JsCloseFrm()")
        wait_until(lambda: not self.is_mapped(), "hidden")
        self.expect_empty("JsActiveFrm()")
        self.assertFalse(self.is_mapped())

        self.display.x("xdotool", "windowmap", "--sync", self.window)
        self.assertEqual(self.server.run("JsExitExe()"), {"type": "undefined", "value": None})
        self.assertEqual(self.harness.wait(timeout=TIMEOUT), 0)

        # The page's JsWriteLog at start-up: one normal entry and an empty line.
        log_folder = os.path.join(self.folder, os.path.basename(HARNESS) + ".Log")
        logs = b"".join(open(os.path.join(log_folder, name), "rb").read() for name in os.listdir(log_folder))
        self.assertRegex(logs, rb"\d\d:\d\d:\d\d:\d\d\d line from the page\r\n\r\n")

    def test_move_drag_from_the_page(self):
        self.launch()
        self.display.x("xdotool", "windowactivate", "--sync", self.window)
        before = self.geometry()
        self.display.x("xdotool", "mousemove", "--window", self.window, "100", "50", "mousedown", "1")
        wait_until(lambda: self.drag_moves(before), "the window to follow the pointer")
        self.display.x("xdotool", "mouseup", "1")
        self.assertEqual(self.server.run("JsGetExeStr()")["value"], "kl")

    def geometry(self):
        lines = self.display.x("xdotool", "getwindowgeometry", self.window).splitlines()
        return lines[1].split()[1]

    def drag_moves(self, before):
        self.display.x("xdotool", "mousemove_relative", "--", "7", "5")
        return self.geometry() != before


class RelayTest(BridgeTest):
    def test_relays_while_the_window_keeps_being_served(self):
        self.server.relay_key = b"desk relay key"
        with open(os.path.join(self.folder, "relay.key"), "wb") as key:
            key.write(self.server.relay_key + b"\n")
        with open(os.path.join(self.folder, "SetConfig.ini"), "w") as settings:
            settings.write("[wbsp]\nip=127.0.0.1\nport=%d\n" % self.server.port)
        report = self.launch()
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"ping")
        self.assertEqual(report["httpOff"], '"echo ping"')
        self.server.relay_release.clear()
        self.server.start('JsGetHttpSend("单据 42\\0ignored")')
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), "单据 42".encode())
        title = self.title()
        wait_until(lambda: self.title() != title, "the window to be served during the relay call")
        self.server.relay_release.set()
        self.assertEqual(self.server.next_report("result"), {"type": "string", "value": "echo 单据 42"})

    def title(self):
        return self.display.x("xdotool", "getwindowname", self.window)


class FileChooserTest(BridgeTest):
    def dialog(self):
        windows = self.display.x("xdotool", "search", "--onlyvisible", "--pid", str(self.harness.pid)).split()
        return [window for window in windows if window != self.window]

    def test_chooses_a_file_with_a_non_ascii_name(self):
        folder = os.path.join(self.folder, "chooser")
        os.mkdir(folder)
        chosen = os.path.join(folder, 'Données "报表".txt')
        with open(chosen, "wb") as file:
            file.write(b"twelve bytes")
        self.display.env["BRIDGE_HARNESS_CHOOSER_FOLDER"] = folder
        try:
            self.launch()
        finally:
            del self.display.env["BRIDGE_HARNESS_CHOOSER_FOLDER"]
        self.server.start("JsGetFileName()")
        wait_until(self.dialog, "the file chooser")
        wait_until(self.open_first_file, "the file chooser to take the file")
        result = self.server.next_report("result")
        escaped = (chosen.replace("/", "\\/").replace('"', '\\"').replace("é", "\\u00e9")
                   .replace("报", "\\u62a5").replace("表", "\\u8868"))
        self.assertEqual(result, {"type": "string", "value": '{"filename":"%s","size":12}' % escaped})

    def open_first_file(self):
        """Selects the first file and presses "Open"; true once the dialog has gone."""
        dialogs = self.dialog()
        if not dialogs:
            return True
        width, height = self.display.x("xdotool", "getwindowgeometry", dialogs[0]).splitlines()[2].split()[1].split("x")
        self.display.x("xdotool", "mousemove", "--window", dialogs[0], "420", "110", "click", "1")
        self.display.x("xdotool", "mousemove", "--window", dialogs[0], str(int(width) - 45), str(int(height) - 25),
                       "click", "1")
        time.sleep(1)  # pacing between attempts, not synchronisation: the result is awaited after
        return not self.dialog()

    def test_cancel_gives_the_empty_value(self):
        self.launch()
        self.server.start("JsGetFileName()")
        dialog = wait_until(self.dialog, "the file chooser")[0]
        self.display.x("xdotool", "windowactivate", "--sync", dialog)
        self.display.x("xdotool", "key", "Escape")
        self.assertEqual(self.server.next_report("result"), {"type": "undefined", "value": None})


class OriginTest(BridgeTest):
    def test_other_origins_see_no_functions(self):
        self.launch()
        frames = ("const f = document.createElement('iframe'); f.src = '%s'; document.body.appendChild(f); 0")
        self.server.run(frames % self.server.url("probe.html?cross", host="localhost"))
        cross = self.server.next_report("probe")
        self.server.run(frames % self.server.url("probe.html?same"))
        same = self.server.next_report("probe")
        self.assertEqual((cross["top"], cross["seen"]), (False, []))
        self.assertEqual((same["top"], same["seen"]), (False, []))

        self.server.start("location.href = '%s'" % self.server.url("probe.html?top", host="localhost"))
        other = self.server.next_report("probe")
        self.assertEqual((other["top"], other["seen"]), (True, []))

    def test_web_process_crash_reloads_with_working_functions(self):
        self.launch()
        for pid in self.web_processes():
            os.kill(pid, signal.SIGKILL)
        report = self.server.next_report("parse")
        self.assertEqual(report["exeStr"], '"kl"')
        self.assertEqual(self.server.run("JsGetExeStr()")["value"], "kl")

    def web_processes(self):
        processes = [pid for pid, name in descendants(self.harness.pid).items() if name == "WebKitWebProcess"]
        self.assertTrue(processes)
        return processes


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # time-outs still clean up
    HARNESS, WEBEXT = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
