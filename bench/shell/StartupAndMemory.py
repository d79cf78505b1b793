#!/usr/bin/env python3
"""Start-up time and memory of the client beside surf and chromium --app.

Each program opens the same local page, served over loopback, on a private
X display (Xvfb, xfwm4, tint2). Measured per run:
  start-up  from exec until the page's first script asks the server for
            /ready (an inline script in <head>)
  memory    the proportional set size (PSS) of the program and all its
            descendants (web, network and GPU processes), two seconds after
            that request
Five runs each unless told; medians, and the ratios to surf. Peers that are not
installed are installed with apt-get when possible, else skipped.
Usage: StartupAndMemory.py [--runs N] [path/to/quorvel ...]
       (default: 5 runs of build/bin/quorvel)
Several builds (today's and an older one, say) are measured in the same
interleaved runs, as "quorvel 1", "quorvel 2", ...; the ratios are the
first one's.
"""
import argparse
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/shell"))
os.environ.setdefault("QUORVEL_BIN_DIR", os.path.join(HERE, "../../build/bin"))
from xsession import Client, XSession, descendants, wait_until  # noqa: E402

SETTLE = 2.0  # seconds between the first script and the memory reading
PAGE = b"""<!DOCTYPE html><html><head><title>bench</title>
<script>new Image().src = "/ready";</script></head>
<body style="background:#00ff00"><h1>Quorvel start-up</h1></body></html>"""


class PageServer:
    """Serves the page and records when /ready arrives."""

    def __init__(self):
        self.ready = threading.Event()
        self.ready_at = None
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/ready") and not outer.ready.is_set():
                    outer.ready_at = time.monotonic()
                    outer.ready.set()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(PAGE if self.path == "/" else b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def reset(self):
        self.ready.clear()
        self.ready_at = None


def pss_mib(root):
    total_kib = 0
    for pid in [root, *descendants(root)]:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total_kib += sum(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
        except OSError:
            pass
    return total_kib / 1024


def ensure_installed(program, package):
    if shutil.which(program):
        return True
    print(f"installing {package} ...", file=sys.stderr)
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", package],
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return shutil.which(program) is not None


def measure(prepare, server):
    """One run: (start-up ms, PSS MiB). The program's files are set up before
    the clock starts."""
    session = XSession()
    try:
        start = prepare(session)
        server.reset()
        started = time.monotonic()
        process = start()
        if not server.ready.wait(120):
            raise RuntimeError("the page's script never ran")
        startup = (server.ready_at - started) * 1000
        time.sleep(SETTLE)
        memory = pss_mib(process.pid)
        return startup, memory
    finally:
        session.close()


def quorvel(url, bin_dir):
    def prepare(session):
        return Client(session, settings=f"[con]\nhttpurl={url}\n", bin_dir=bin_dir).start
    return prepare


def surf(url):
    def prepare(session):
        return lambda: session.spawn(["surf", url])
    return prepare


def chromium(url):
    def prepare(session):
        profile = tempfile.mkdtemp(dir=session.root)
        # As root chromium refuses to run with its sandbox.
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        return lambda: session.spawn(["chromium", f"--app={url}", f"--user-data-dir={profile}", "--no-first-run",
                                      "--no-default-browser-check", "--disable-breakpad", *sandbox])
    return prepare


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--runs", type=int, default=5)
    arguments.add_argument("programs", nargs="*", metavar="path/to/quorvel")
    options = arguments.parse_args()
    builds = [os.path.dirname(os.path.abspath(path)) for path in options.programs] or [os.environ["QUORVEL_BIN_DIR"]]
    server = PageServer()
    names = ["quorvel"] if len(builds) == 1 else [f"quorvel {number}" for number in range(1, len(builds) + 1)]
    for name, build in zip(names, builds):
        print(f"{name}: {build}")
    programs = [(name, quorvel(server.url, build)) for name, build in zip(names, builds)]
    if ensure_installed("surf", "surf"):
        programs.append(("surf", surf(server.url)))
    if ensure_installed("chromium", "chromium"):
        programs.append(("chromium --app", chromium(server.url)))
    results = {}
    # Interleaved, so that load changes hit every program alike, and each
    # round starts with the next program: the one run right after the last
    # round's chromium (its processes still ending) starts measurably slower.
    for run in range(options.runs):
        for name, prepare in programs[run % len(programs):] + programs[:run % len(programs)]:
            results.setdefault(name, []).append(measure(prepare, server))
    print(f"{'program':<16}{'start-up ms':>14}{'PSS MiB':>10}   (medians of {options.runs})")
    medians = {}
    for name, runs in results.items():
        medians[name] = (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
        print(f"{name:<16}{medians[name][0]:>14.0f}{medians[name][1]:>10.0f}")
    if "surf" in medians:
        startup, memory = medians[names[0]]
        print(f"quorvel / surf: start-up {startup / medians['surf'][0]:.2f} (target <= 0.85), "
              f"memory {memory / medians['surf'][1]:.2f} (target <= 0.80)")


if __name__ == "__main__":
    main()
