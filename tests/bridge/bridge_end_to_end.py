#!/usr/bin/env python3
"""End-to-end tests of the script bridge on the real client: build/bin/quorvel
run from an install-like folder in a private X session (Xvfb, xfwm4, session
bus), a page served from loopback that calls the script functions and
reports what it received, the window checked from outside with xprop,
xwininfo and xdotool.

Usage: bridge_end_to_end.py [unittest options]; QUORVEL_BIN_DIR names the
folder with quorvel and webext/.
"""

import http.server
import json
import os
import queue
import re
import select
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
sys.path.insert(0, os.path.join(HERE, "..", "relay"))
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
from relay_peer import decrypt, encrypt  # noqa: E402  the relay tests' independent codec
from xsession import BIN_DIR, TIMEOUT, Client, XSession, descendants, wait_until  # noqa: E402
GBK_CHARMAP = "/usr/share/i18n/charmaps/GBK.gz"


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
        # Set, the next post gets status 200 and then a byte a second until
        # the client hangs up, which sets relay_abandoned.
        self.relay_dribble = threading.Event()
        self.relay_abandoned = threading.Event()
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
                    if outer.relay_dribble.is_set():
                        outer.relay_dribble.clear()
                        return self.dribble()
                    outer.relay_release.wait(TIMEOUT)
                    return self.answer(200, encrypt(b"echo " + plain, outer.relay_key))
                outer.reports.put(json.loads(body))
                self.answer(200, b"")

            def dribble(self):
                try:
                    self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
                    for _ in range(100000):
                        self.wfile.write(b"A")
                        self.wfile.flush()
                        time.sleep(1)
                except (BrokenPipeError, ConnectionResetError):
                    outer.relay_abandoned.set()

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

    def next_report(self, phase, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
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


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.session = XSession(tray=False)
        self.addCleanup(self.session.close)
        self.server = PageServer()
        self.addCleanup(self.server.close)

    def launch(self, settings="", relay_key=None, cwd=None, **env):
        """Starts the client on the trusted page; the page's report from parsing."""
        self.client = Client(self.session, settings="[con]\nhttpurl=%s\n%s" % (self.server.url("trusted.html"),
                                                                                 settings))
        self.folder = self.client.folder
        if relay_key is not None:
            with open(os.path.join(self.folder, "relay.key"), "wb") as key:
                key.write(relay_key)
        self.process, window = self.client.start_first(cwd, **env)
        # Cleanups run last in first out: the web processes go before the display.
        self.addCleanup(self.kill_tree)
        self.window = str(window)
        report = self.server.next_report("parse")
        self.assertNotIn("error", report)
        return report

    def kill_tree(self):
        for pid in descendants(self.process.pid):
            kill(pid)
        kill(self.process.pid)
        self.process.wait(timeout=TIMEOUT)

    def x(self, *command):
        return self.session.run(list(command))

    def wm_state(self):
        return self.x("xprop", "-id", self.window, "_NET_WM_STATE")

    def is_mapped(self):
        return self.session.is_viewable(self.window)

    def expect_empty(self, script):
        self.assertEqual(self.server.run(script), {"type": "undefined", "value": None}, script)

    def web_processes(self):
        processes = [pid for pid, name in descendants(self.process.pid).items() if name == "WebKitWebProcess"]
        self.assertTrue(processes)
        return processes

    def launch_with_relay(self):
        """Starts the client with the test's peer as its back-end; after the page's "ping"."""
        self.server.relay_key = b"desk relay key"
        self.launch("[wbsp]\nip=127.0.0.1\nport=%d\n" % self.server.port, relay_key=self.server.relay_key + b"\n")
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"ping")

    def logs(self, prefix=""):
        """The bytes of today's log files whose names start with prefix ("ERR-" for the error log)."""
        folder = os.path.join(self.folder, "quorvel.Log")
        logs = b""
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.startswith(prefix) and (prefix or name[0].isdigit()):
                with open(os.path.join(folder, name), "rb") as log:
                    logs += log.read()
        return logs


class ScriptFunctionsTest(BridgeTest):
    @unittest.skipUnless(os.path.exists(GBK_CHARMAP), "no GBK character map (Debian package locales)")
    def test_calls_at_parse_time_with_the_conversions(self):
        # The client takes its code set from the locale: a GBK one made here.
        locales = os.path.join(self.session.root, "locales")
        os.mkdir(locales)
        subprocess.run(["localedef", "-f", "GBK", "-i", "zh_CN", os.path.join(locales, "zh_CN.GBK")], check=True,
                       capture_output=True, timeout=TIMEOUT)
        report = self.launch(LOCPATH=locales, LC_ALL="zh_CN.GBK")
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

        self.x("xdotool", "windowactivate", "--sync", self.window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.wm_state(), "restored")
        self.expect_empty("JsCloseFrm()")
        wait_until(lambda: not self.is_mapped(), "hidden")
        self.expect_empty("JsActiveFrm()")
        self.assertFalse(self.is_mapped())

        self.x("xdotool", "windowmap", "--sync", self.window)
        self.assertEqual(self.server.run("JsExitExe()"), {"type": "undefined", "value": None})
        self.assertEqual(self.process.wait(timeout=TIMEOUT), 0)

        # The page's JsWriteLog at start-up: one normal entry and an empty line.
        log_folder = os.path.join(self.folder, "quorvel.Log")
        logs = b""
        for name in os.listdir(log_folder):
            with open(os.path.join(log_folder, name), "rb") as log:
                logs += log.read()
        self.assertRegex(logs, rb"\d\d:\d\d:\d\d:\d\d\d line from the page\r\n\r\n")

    def test_move_drag_from_the_page(self):
        self.launch()
        self.x("xdotool", "windowactivate", "--sync", self.window)
        before = self.geometry()
        self.x("xdotool", "mousemove", "--window", self.window, "100", "50", "mousedown", "1")
        wait_until(lambda: self.drag_moves(before), "the window to follow the pointer")
        self.x("xdotool", "mouseup", "1")
        self.assertEqual(self.server.run("JsGetExeStr()")["value"], "kl")

    def geometry(self):
        lines = self.x("xdotool", "getwindowgeometry", self.window).splitlines()
        return lines[1].split()[1]

    def drag_moves(self, before):
        self.x("xdotool", "mousemove_relative", "--", "7", "5")
        return self.geometry() != before


class RelayTest(BridgeTest):
    def test_relays_while_the_window_keeps_being_served(self):
        # The test's own peer, as it can hold its answer; the reference
        # back-end answers at once.
        self.server.relay_key = b"desk relay key"
        report = self.launch("[wbsp]\nip=127.0.0.1\nport=%d\n" % self.server.port,
                             relay_key=self.server.relay_key + b"\n")
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"ping")
        self.assertEqual(report["httpOff"], '"echo ping"')
        self.server.relay_release.clear()
        self.server.start('JsGetHttpSend("单据 42\\0ignored")')
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), "单据 42".encode())
        # The window manager's close request is answered by minimising,
        # which needs the client's main loop.
        self.x("wmctrl", "-i", "-c", self.window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.wm_state(), "the window to be served during the relay call")
        self.server.relay_release.set()
        self.assertEqual(self.server.next_report("result"), {"type": "string", "value": "echo 单据 42"})


    def test_relays_through_the_reference_back_end(self):
        key = os.path.join(self.session.root, "serve.key")
        with open(key, "wb") as out:
            out.write(b"desk relay key\n")
        port = self.free_port()
        serve = subprocess.Popen([os.path.join(BIN_DIR, "quorvel-tool"), "serve", "--key-file", key, "--listen",
                                  "127.0.0.1:%d" % port], cwd=self.session.root, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(serve.wait, TIMEOUT)
        self.addCleanup(serve.terminate)
        wait_until(lambda: self.accepts(port), "the back-end")
        report = self.launch("[wbsp]\nip=127.0.0.1\nport=%d\n" % port, relay_key=b"desk relay key\n")
        self.assertEqual(json.loads(json.loads(report["httpOff"]))["echo"], "ping")
        reply = self.server.run('JsGetHttpSend("单据 42\\0ignored")')
        self.assertEqual(reply["type"], "string")
        self.assertEqual(json.loads(reply["value"])["echo"], "单据 42")

    def test_a_killed_web_process_abandons_its_relay_call(self):
        self.launch_with_relay()
        self.server.relay_dribble.set()
        self.server.start('JsGetHttpSend("slow")')
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"slow")
        for pid in self.web_processes():
            os.kill(pid, signal.SIGKILL)
        # The back-end dribbles for a day: the page must come back without
        # waiting for it, or for the client's own time-outs (30 s a wait).
        report = self.server.next_report("parse", timeout=20)
        self.assertEqual(report["httpOff"], '"echo ping"')
        self.assertTrue(self.server.relay_abandoned.wait(20), "the client to hang up on the back-end")
        self.assertIsNone(self.process.poll())
        self.assertEqual(self.server.run('JsGetHttpSend("again")'), {"type": "string", "value": "echo again"})

    @staticmethod
    def free_port():
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            return probe.getsockname()[1]

    @staticmethod
    def accepts(port):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", port)) == 0


# The page developer's Send button: disabled while its sale is relayed, each
# sale reported with its reply.
SEND_BUTTON = """
const send = document.createElement("button");
send.textContent = "Send";
send.style.cssText = "position:fixed; left:400px; top:300px; width:200px; height:100px";
let sales = 0;
send.onclick = () => {
  send.disabled = true;
  const reply = JsGetHttpSend("sale " + ++sales);
  send.disabled = false;
  fetch("/report", { method: "POST", body: JSON.stringify({ phase: "sale", reply }) });
};
document.body.appendChild(send);
0"""
SEND_BUTTON_MIDDLE = (500, 350)
# A scanner's field: every key press is logged through the bridge.
SCAN_FIELD = """
const scan = document.createElement("input");
scan.style.cssText = "position:fixed; left:400px; top:300px; width:600px";
window.keys = [];
scan.onkeydown = (event) => {
  JsWriteLog("key " + event.key);
  if (event.key != "Shift") keys.push(event.key);
};
document.body.appendChild(scan);
scan.focus();
0"""


class BusyPageTest(BridgeTest):
    def launch_with_back_end(self):
        self.server.relay_key = b"desk relay key"
        self.launch("[wbsp]\nip=127.0.0.1\nport=%d\n" % self.server.port, relay_key=self.server.relay_key + b"\n")
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"ping")  # the page's own, while parsed

    def click_page(self, x, y, repeat=1):
        left, top = self.client.window_origin(int(self.window))
        self.session.click(left + x, top + y, repeat=repeat)

    def test_clicks_during_a_call_are_dropped_and_a_later_click_works(self):
        self.launch_with_back_end()
        self.server.run(SEND_BUTTON)
        self.x("xdotool", "windowactivate", "--sync", self.window)
        self.server.relay_release.clear()
        self.click_page(*SEND_BUTTON_MIDDLE)
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"sale 1")
        for _ in range(3):
            self.click_page(*SEND_BUTTON_MIDDLE)
        time.sleep(2)  # the slow back-end
        self.server.relay_release.set()
        self.assertEqual(self.server.next_report("sale"), {"phase": "sale", "reply": "echo sale 1"})
        time.sleep(3)  # replayed clicks would post within moments of the reply
        replayed = []
        while not self.server.relay_plain.empty():
            replayed.append(self.server.relay_plain.get())
        self.assertEqual(replayed, [])

        self.click_page(*SEND_BUTTON_MIDDLE)
        self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), b"sale 2")
        self.assertEqual(self.server.next_report("sale"), {"phase": "sale", "reply": "echo sale 2"})

    def test_typed_characters_all_arrive_in_order_while_each_key_calls(self):
        self.launch()
        self.server.run(SCAN_FIELD)
        self.x("xdotool", "windowactivate", "--sync", self.window)
        # Four scans of 49 characters, each ended by the scanner's Enter.
        codes = ["".join("0123456789ABCDEFGHJKLMNPQRSTUVWXYZ-"[(scan * 31 + i * 7) % 35] for i in range(49))
                 for scan in range(4)]
        for code in codes:
            self.session.run(["xdotool", "type", "--delay", "5", code], check=True)
            self.session.key("Return")
        expected = [key for code in codes for key in [*code, "Enter"]]
        self.assertEqual(len(expected), 200)
        keys = wait_until(lambda: self.page_keys(len(expected)), "all the keys in the page")
        self.assertEqual(keys, expected)
        self.assertEqual(self.server.run("document.querySelector('input').value")["value"], "".join(codes))

    def page_keys(self, count):
        keys = self.server.run("JSON.stringify(keys)")["value"]
        keys = json.loads(keys)
        return keys if len(keys) >= count else None


class PageTextTest(BridgeTest):
    def test_a_lone_surrogate_becomes_a_question_mark(self):
        self.launch_with_relay()
        # (the page's text as a script expression, what arrives)
        cases = [
            ("'ab\\uD800cd'", "ab?cd"),
            ("'\\uDC00tail'", "?tail"),
            ("'end\\uDBFF'", "end?"),
            ("'\\uDC00\\uD800'", "??"),
            ("'pair \\uD83D\\uDE00 kept'", "pair \U0001F600 kept"),
            ("{ toString() { ++globalThis.calls; return 'o\\uD800k'; } }", "o?k"),
        ]
        for number, (text, expected) in enumerate(cases):
            with self.subTest(text=text):
                self.server.run("globalThis.calls = 0; JsWriteIni('r', 'v%d', %s)" % (number, text))
                self.assertEqual(self.server.run("JsReadIni('r', 'v%d')" % number)["value"], expected)
                self.assertEqual(self.server.run("JsGetHttpSend(%s)" % text)["value"], "echo " + expected)
                self.assertEqual(self.server.relay_plain.get(timeout=TIMEOUT), expected.encode())
                self.server.run("JsWriteLog('line ' + %s)" % text)
                wait_until(lambda: ("line " + expected + "\r\n").encode() in self.logs(), "the log line")
                # An object's ToString runs once a call (and once for the log line's "+").
                self.assertIn(self.server.run("globalThis.calls")["value"], (0, 3))

    def test_texts_over_the_channel_limit_get_the_value_for_a_failure(self):
        self.launch_with_relay()
        big = "'x'.repeat(64 * 1024 * 1024 + 1)"
        cases = [
            ("JsGetHttpSend(%s)" % big, {"type": "string", "value": ""}),
            ("JsReadIni('r', %s)" % big, {"type": "string", "value": ""}),
            ("JsWriteIni('r', 'big', %s)" % big, {"type": "undefined", "value": None}),
            ("JsWriteLog(%s)" % big, {"type": "undefined", "value": None}),
        ]
        for script, expected in cases:
            with self.subTest(script=script):
                self.assertEqual(self.server.run(script), expected)
                name = script.split("(")[0].encode()
                found = wait_until(lambda: re.findall(rb"\d\d:\d\d:\d\d:\d\d\d " + name + rb": a call of (\d+) bytes",
                                                      self.logs("ERR-")), "the error line")
                self.assertEqual(len(found), 1)
                self.assertGreater(int(found[0]), 64 * 1024 * 1024)
        self.assertTrue(self.server.relay_plain.empty())  # nothing went to the back-end
        self.assertEqual(self.server.run("JsReadIni('r', 'big')"), {"type": "string", "value": ""})
        self.assertNotIn(b"xxxxxxxx", self.logs())


class FileChooserTest(BridgeTest):
    def dialog(self):
        windows = self.x("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)).split()
        return [window for window in windows if window != self.window]

    def test_chooses_a_file_with_a_non_ascii_name(self):
        folder = os.path.join(self.session.root, "chooser")
        os.mkdir(folder)
        chosen = os.path.join(folder, 'Données "报表".txt')
        with open(chosen, "wb") as file:
            file.write(b"twelve bytes")
        # The chooser opens on the current folder by the user's GTK setting,
        # so the client runs from the prepared one.
        settings = os.path.join(self.session.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as keyfile:
            keyfile.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")
        self.launch(cwd=folder, GSETTINGS_BACKEND="keyfile")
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
        width, height = self.x("xdotool", "getwindowgeometry", dialogs[0]).splitlines()[2].split()[1].split("x")
        self.x("xdotool", "mousemove", "--window", dialogs[0], "420", "110", "click", "1")
        self.x("xdotool", "mousemove", "--window", dialogs[0], str(int(width) - 45), str(int(height) - 25),
                       "click", "1")
        time.sleep(1)  # pacing between attempts, not synchronisation: the result is awaited after
        return not self.dialog()

    def test_cancel_gives_the_empty_value(self):
        self.launch()
        self.server.start("JsGetFileName()")
        dialog = wait_until(self.dialog, "the file chooser")[0]
        self.x("xdotool", "windowactivate", "--sync", dialog)
        self.x("xdotool", "key", "Escape")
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



if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # time-outs still clean up
    unittest.main(verbosity=2)
