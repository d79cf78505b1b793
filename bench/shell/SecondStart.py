#!/usr/bin/env python3
"""A second start beside the first instance: the client against its build
before the window module (the executable that linked the toolkit) and
against chromium --app's own second start.

Each program's first instance runs on a private X display (Xvfb, xfwm4,
tint2) with a local page; its window is minimised a second before every run.
Measured per run, from the second start's exec:
  exit   until the second start has handed over and ended
  front  until a window of the first instance is the active one (chromium
         --app opens a new window of its first instance; that one counts)
Ten runs each, interleaved; medians, and the ratios to the old build.
Usage: SecondStart.py [--old path/to/old/quorvel] [path/to/quorvel]
(default: build/bin/quorvel; the old column is left out without --old)
"""
import argparse
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from StartupAndMemory import PageServer, chromium, ensure_installed  # noqa: E402
from xsession import Client, XSession, wait_until  # noqa: E402

RUNS = 10
MINIMISED_FOR = 1.0  # seconds between the minimising and the second start


class ActiveWindowSpy:
    """Every change of the display's active window, with the time it was seen."""

    def __init__(self, session):
        self.changes = queue.Queue()
        self.process = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"], env=session.env,
                                        stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.current = self.changes.get(timeout=30)[1]

    def _read(self):
        for line in self.process.stdout:
            # "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x600003, 0x0": the first is the active one.
            self.changes.put((time.monotonic(), line.split("#", 1)[-1].split(",")[0].strip()))

    def wait_for_other(self, timeout=30):
        """When a window other than the one active at the start became active."""
        deadline = time.monotonic() + timeout
        while True:
            seen, window = self.changes.get(timeout=max(deadline - time.monotonic(), 0.01))
            if window not in (self.current, "0x0"):
                return seen

    def close(self):
        self.process.kill()
        self.process.wait()


class Program:
    """A first instance on a display of its own, and how to start a second."""

    def __init__(self, name, start_first):
        self.name = name
        self.session = XSession()
        self.second_argv = start_first(self.session)
        self.results = []

    def measure(self):
        env = self.session.env
        active = wait_until(lambda: self.session.run(["xdotool", "getactivewindow"]).strip(), "an active window")
        subprocess.run(["xdotool", "windowminimize", "--sync", active], env=env, capture_output=True)
        # A user starts it again seconds later, not while the first instance
        # and its engine still take in being minimised.
        time.sleep(MINIMISED_FOR)
        spy = ActiveWindowSpy(self.session)
        try:
            started = time.monotonic()
            second = subprocess.Popen(self.second_argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            second.wait(60)
            ended = time.monotonic()
            front = spy.wait_for_other()
        finally:
            spy.close()
        self.results.append(((ended - started) * 1000, (front - started) * 1000))

    def close(self):
        self.session.close()


def quorvel_program(bin_dir, url):
    def start_first(session):
        client = Client(session, settings=f"[con]\nhttpurl={url}\n", bin_dir=bin_dir)
        client.start_first()
        return [os.path.join(client.folder, "quorvel")]
    return start_first


def chromium_program(url):
    def start_first(session):
        start = chromium(url)(session)
        start()
        wait_until(lambda: session.run(["xdotool", "search", "--onlyvisible", "--class", "chromium"]),
                   "chromium's window")
        # The same command again: chromium's own hand-over to its first instance.
        return session.processes[-1].args
    return start_first


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("quorvel", nargs="?", default=os.path.join(HERE, "../../build/bin/quorvel"))
    parser.add_argument("--old", help="the client built before the window module")
    options = parser.parse_args()
    server = PageServer()
    plans = [("quorvel", quorvel_program(os.path.dirname(os.path.abspath(options.quorvel)), server.url))]
    if options.old:
        plans.append(("quorvel (old)", quorvel_program(os.path.dirname(os.path.abspath(options.old)), server.url)))
    else:
        print("no --old given: the old build's column is left out", file=sys.stderr)
    if ensure_installed("chromium", "chromium"):
        plans.append(("chromium --app", chromium_program(server.url)))
    else:
        print("chromium is not installed: its column is left out", file=sys.stderr)
    programs = []
    try:
        for name, start_first in plans:
            programs.append(Program(name, start_first))
        for _ in range(RUNS):  # interleaved, so that load changes hit every program alike
            for program in programs:
                program.measure()
        print(f"{'program':<16}{'exit ms':>10}{'front ms':>10}   (medians of {RUNS}; exec to exit, to the window "
              f"at the front)")
        medians = {}
        for program in programs:
            medians[program.name] = [statistics.median(r[i] for r in program.results) for i in (0, 1)]
            print(f"{program.name:<16}{medians[program.name][0]:>10.1f}{medians[program.name][1]:>10.1f}")
        if "quorvel (old)" in medians:
            new, old = medians["quorvel"], medians["quorvel (old)"]
            print(f"quorvel / old: exit {new[0] / old[0]:.2f}, front {new[1] / old[1]:.2f} "
                  f"(target: exit <= 20 ms and <= 0.10)")
    finally:
        for program in programs:
            program.close()


if __name__ == "__main__":
    main()
