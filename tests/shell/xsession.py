"""A private desktop for one GUI test, and the client run in it.
Run as a program, it runs its arguments as a command in such a desktop.

XSession starts Xvfb on a display of its own choosing, a session bus, xfwm4
and (unless told otherwise) the tint2 tray, each test with its own runtime,
home and data folders. WaylandSession is a Wayland desktop instead: Weston
on its headless back end, its XWayland and its own X window manager. Client runs build/bin/quorvel and its modules from a temporary
install-like folder, so its settings file and log folder stay there. The
helpers read the real X state with xprop, xwininfo, xdotool and ImageMagick.
"""
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

GUARD_NAME = "8F521016-2B4F-4951-9244-45138466D685}webtavo"
BIN_DIR = os.environ.get("QUORVEL_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/bin"))
# The executable's shared core and its modules, beside it as in the install folder.
PROGRAM_FILES = ("libquorvel-core.so", "quorvel-window.so", "quorvel-box.so")
TIMEOUT = 150  # seconds; generous, the machine is shared and often loaded
DOUBLE_CLICK_GAP = 0.5  # seconds; GTK's double-click time is 0.25


def wait_until(predicate, what, timeout=TIMEOUT):
    """Polls predicate until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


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


class XSession:
    def __init__(self, tray=True):
        self.root = tempfile.mkdtemp(prefix="quorvel-gui-")
        self.processes = []
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "WAYLAND_DISPLAY")}
        for name in ("run", "home", "config", "data", "cache"):
            os.mkdir(os.path.join(self.root, name), 0o700)
        self.runtime = os.path.join(self.root, "run")
        self.env.update(NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=self.runtime, HOME=os.path.join(self.root, "home"),
                        XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_DATA_HOME=os.path.join(self.root, "data"),
                        XDG_CACHE_HOME=os.path.join(self.root, "cache"))
        try:
            self._start_display()
            self._start_bus()
            self._start_desktop(tray)
        except BaseException:
            self.close()
            raise

    def _start_display(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                    pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.env["DISPLAY"] = ":" + numbers.readline().strip()

    def _start_desktop(self, tray):
        self.spawn(["xfwm4", "--compositor=off"])
        self.wait_for_window_manager()
        if tray:
            self.spawn(["tint2"])
            wait_until(lambda: self.run(["xdotool", "search", "--classname", "tint2"]), "the tray")

    def wait_for_window_manager(self):
        wait_until(lambda: "window id #" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                   "the window manager")

    def _start_bus(self):
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def spawn(self, argv, **options):
        """Starts a program in the session; it ends with the session."""
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=self.env, **options)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            for pipe in (process.stdout, process.stderr):
                if pipe:
                    pipe.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def run(self, argv, check=False, cwd=None):
        done = subprocess.run(argv, env=self.env, cwd=cwd, capture_output=True, text=True, timeout=TIMEOUT)
        if check and done.returncode != 0:
            raise AssertionError(f"{argv} failed: {done.stderr}")
        return done.stdout

    # X state.
    def atoms(self, window, prop):
        """The atom names of a window property, e.g. _NET_WM_STATE."""
        return set(re.findall(r"_NET_[A-Z_]+", self.run(["xprop", "-id", str(window), prop]).split("=", 1)[-1]))

    def cardinals(self, window, prop):
        value = self.run(["xprop", "-id", str(window), prop]).split("=", 1)
        return [int(n) for n in re.findall(r"\d+", value[1])] if len(value) == 2 else []

    def is_viewable(self, window):
        return "IsViewable" in self.run(["xwininfo", "-id", str(window)])

    def client_size(self, window):
        info = self.run(["xwininfo", "-id", str(window)])
        return (int(re.search(r"Width: (\d+)", info)[1]), int(re.search(r"Height: (\d+)", info)[1]))

    def active_window(self):
        return self.run(["xdotool", "getactivewindow"]).strip()

    def top_window(self):
        """The topmost ordinary window (panels and docks aside)."""
        stacking = re.findall(r"0x[0-9a-f]+", self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]))
        ordinary = [int(i, 16) for i in stacking
                    if "_NET_WM_WINDOW_TYPE_DOCK" not in self.atoms(int(i, 16), "_NET_WM_WINDOW_TYPE")]
        return ordinary[-1] if ordinary else None

    def managed_windows(self):
        return [int(i, 16) for i in re.findall(r"0x[0-9a-f]+", self.run(["xprop", "-root", "_NET_CLIENT_LIST"]))]

    def pixel(self, x, y):
        """The colour of one screen pixel as "#RRGGBB"."""
        return self._pixel_of(["import", "-window", "root"], x, y)

    def _pixel_of(self, picture, x, y):
        text = self.run([*picture, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"])
        found = re.search(r"#[0-9A-F]{6}", text)
        return found and found[0]

    def error_box(self):
        """A dialog of the client on screen, such as its error box."""
        for window in self.run(["xdotool", "search", "--onlyvisible", "--class", "quorvel"]).split():
            if "_NET_WM_WINDOW_TYPE_DIALOG" in self.atoms(window, "_NET_WM_WINDOW_TYPE"):
                return window

    def windows_named(self, name):
        """(id, width, height, absolute x, absolute y) of every window with this name."""
        tree = self.run(["xwininfo", "-root", "-tree"])
        pattern = re.compile(r"(0x[0-9a-f]+) \"" + re.escape(name) + r"\".*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+ +\+(-?\d+)\+(-?\d+)")
        return [(int(m[1], 16), int(m[2]), int(m[3]), int(m[4]), int(m[5])) for m in pattern.finditer(tree)]

    def click(self, x, y, button=1, repeat=1):
        # Clicks closer together than the double-click time are a double
        # click; a user's separate clicks are further apart.
        time.sleep(DOUBLE_CLICK_GAP)
        self.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
                  "--delay", "60", str(button)], check=True)

    def key(self, *keys, window=None):
        target = ["--window", str(window)] if window else []
        self.run(["xdotool", "key", *target, *keys], check=True)


class WaylandSession(XSession):
    """A Wayland desktop as the client meets it there: WAYLAND_DISPLAY and
    DISPLAY (Weston's XWayland) both set. Weston's own X window manager
    frames the X windows; there is no tray host."""

    SOCKET = "wayland-quorvel"

    def __init__(self):
        super().__init__(tray=False)

    def _start_display(self):
        # Xvfb makes the X socket folder itself; Weston's XWayland expects the
        # one a booted system has (tmpfiles.d), and a fresh container lacks it.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        log = os.path.join(self.root, "weston.log")
        # The pixman renderer draws the output, so that it can be read back;
        # --debug offers the screenshot protocol.
        weston = self.spawn(["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--xwayland",
                             "--socket=" + self.SOCKET, "--width=1600", "--height=1000", "--log=" + log])

        def x_display():
            if weston.poll() is not None:
                raise AssertionError(f"weston ended with {weston.returncode}")
            try:
                with open(log) as text:
                    return re.search(r"xserver listening on display (:\d+)", text.read())
            except FileNotFoundError:
                return None
        self.env.update(DISPLAY=wait_until(x_display, "XWayland's display")[1], WAYLAND_DISPLAY=self.SOCKET,
                        XDG_SESSION_TYPE="wayland")

    def _start_desktop(self, tray):
        # The first X client starts XWayland, and Weston its window manager.
        self.wait_for_window_manager()

    def pixel(self, x, y):
        # A rootless XWayland's root window holds no picture: what the
        # output shows comes from the compositor.
        with tempfile.TemporaryDirectory(dir=self.root) as folder:
            done = subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, capture_output=True, text=True,
                                  timeout=TIMEOUT)
            shots = glob.glob(os.path.join(folder, "*.png"))
            if not shots:
                self._say_why_no_picture(done)
            return self._pixel_of(["convert", shots[0]], x, y) if shots else None

    def _say_why_no_picture(self, done):
        """Once per reason, with the end of Weston's log, so that a wait that
        times out on the picture shows why."""
        reason = done.stderr.strip() or f"exit code {done.returncode}"
        if reason == getattr(self, "_no_picture_reason", None):
            return
        self._no_picture_reason = reason
        with open(os.path.join(self.root, "weston.log"), errors="replace") as log:
            tail = "".join(log.readlines()[-5:])
        print(f"weston-screenshooter took no picture: {reason}\nweston.log ends:\n{tail}", file=sys.stderr)


class Client:
    """The client in an install-like folder of its own."""

    def __init__(self, session, page=None, settings=None, extension=True, bin_dir=BIN_DIR, leave_out=()):
        """bin_dir: the build's programs; leave_out: files of PROGRAM_FILES
        not to put beside the executable."""
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="install-", dir=session.root)
        shutil.copy2(os.path.join(bin_dir, "quorvel"), self.folder)
        for name in PROGRAM_FILES:
            if name not in leave_out and os.path.exists(os.path.join(bin_dir, name)):
                os.symlink(os.path.join(bin_dir, name), os.path.join(self.folder, name))
        webext = os.path.join(bin_dir, "webext")
        if extension and os.path.isdir(webext):
            os.symlink(webext, os.path.join(self.folder, "webext"))
        if page is not None:
            self.page_path = os.path.join(self.folder, "page.html")
            with open(self.page_path, "w") as out:
                out.write(page)
            settings = settings if settings is not None else f"[con]\nhttpurl=file://{self.page_path}\n"
        if settings is not None:
            with open(os.path.join(self.folder, "SetConfig.ini"), "w") as out:
                out.write(settings)

    def start(self, cwd=None, **extra_env):
        env = dict(self.session.env, **extra_env)
        process = subprocess.Popen([os.path.join(self.folder, "quorvel")], env=env, cwd=cwd or self.session.root,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.session.processes.append(process)
        return process

    def guard_window(self):
        """The window handle in the instance block; 0 until written."""
        try:
            with open(os.path.join(self.session.runtime, GUARD_NAME), "rb") as block:
                data = block.read(4)
        except FileNotFoundError:
            return 0
        return struct.unpack("<I", data)[0] if len(data) == 4 else 0

    def start_first(self, cwd=None, **extra_env):
        """Starts the first instance and waits until its window is on screen."""
        process = self.start(cwd, **extra_env)

        def own_window():
            if process.poll() is not None:
                raise AssertionError(f"the client ended with {process.returncode}: {process.stderr.read()!r}")
            window = self.guard_window()
            # The display may give a new client the handle of a dead one.
            return window if window and self.session.cardinals(window, "_NET_WM_PID") == [process.pid] else None
        window = wait_until(own_window, "the main window's handle")
        wait_until(lambda: self.session.is_viewable(window), "the main window on screen")
        return process, window

    def wait_for_colour(self, window, colour, what="the page"):
        """Waits until the middle of the window's client area shows colour."""
        seen = [None]

        def shows():
            seen[0] = self.colour_in_middle(window)
            return seen[0] == colour
        try:
            wait_until(shows, what)
        except AssertionError as error:
            raise AssertionError(f"{error}: the middle showed {seen[0]}, not {colour}") from None

    def colour_in_middle(self, window):
        """None while the window cannot be read (the window manager is still framing it)."""
        origin = self.window_origin(window)
        if origin is None:
            return None
        width, height = self.session.client_size(window)
        return self.session.pixel(origin[0] + width // 2, origin[1] + height // 2)

    def window_origin(self, window):
        info = self.session.run(["xwininfo", "-id", str(window)])
        x = re.search(r"Absolute upper-left X: +(-?\d+)", info)
        y = re.search(r"Absolute upper-left Y: +(-?\d+)", info)
        return (int(x[1]), int(y[1])) if x and y else None

    def text_in_top_left(self, window):
        """Whether dark text shows in the top left corner of the client area."""
        x, y = wait_until(lambda: self.window_origin(window), "the window's place")
        darkest = self.session.run(["import", "-window", "root", "-crop", f"300x40+{x}+{y}", "-colorspace", "gray",
                                    "-format", "%[fx:minima]", "info:"])
        return float(darkest or 1) < 0.5

    def tray_icon(self, window):
        """Middle of the embedded tray icon, in root coordinates, once the
        panel has stopped placing it: a click on a moving icon can miss."""
        def embedded():
            icons = [w for w in self.session.windows_named("Quorvel") if w[0] != window and w[1] > 1 and w[2] > 1
                     and self.session.is_viewable(w[0])]
            return icons[0] if icons else None
        readings = []

        def settled():
            readings.append(embedded())
            recent = readings[-3:]
            return recent[0] if len(recent) == 3 and recent[0] and recent.count(recent[0]) == 3 else None
        _, width, height, x, y = wait_until(settled, "the tray icon in its place")
        return x + width // 2, y + height // 2


def exit_code(process, timeout=TIMEOUT):
    return process.wait(timeout)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        process.wait(TIMEOUT)


if __name__ == "__main__":
    import sys
    session = XSession(tray=False)
    try:
        code = subprocess.run(sys.argv[1:], env=session.env).returncode
    finally:
        session.close()
    sys.exit(code)
