"""The README's run command and the portable install folder, for real."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "shell"))
from xsession import BIN_DIR, XSession, wait_until  # noqa: E402

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.path.dirname(os.path.abspath(BIN_DIR))
WORKBENCH_GREEN = "#1E8E3E"
# The workbench's Chinese lines: six distinct characters, one per cell, on
# a background colour of each line's own; the second line is bold.
CHINESE_LINE = "#FFF4D6"
CHINESE_BOLD_LINE = "#E3F0FF"
CHINESE_CELLS = 6


def pixels_of(image, colour):
    """How many pixels of image have exactly this colour."""
    out = subprocess.run(["convert", image, "-alpha", "off", "-fill", "black", "+opaque", colour, "-fill", "white",
                          "-opaque", colour, "-format", "%[fx:round(mean*w*h)]", "info:"],
                         check=True, capture_output=True, text=True).stdout
    return int(out)


def grey_cells(image, background, count):
    """The cells of the row drawn on this background colour, as lists of grey levels."""
    box = subprocess.run(["convert", image, "-alpha", "off", "-fill", "black", "+opaque", background,
                          "-format", "%@", "info:"], check=True, capture_output=True, text=True).stdout
    size, x, y = box.split("+")
    width, height = map(int, size.split("x"))
    grey = subprocess.run(["convert", image, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "gray",
                           "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    cell = width // count
    return [[grey[row * width + column] for row in range(height) for column in range(i * cell, (i + 1) * cell)]
            for i in range(count)]


def dark_pixels(cell):
    return {i for i, level in enumerate(cell) if level < 160}


def glyph_trouble(cells):
    """Why these cells do not show distinct glyphs, or None when they do.

    Characters that no font covers all get the same missing-glyph box, so
    distinct characters that render alike are boxes, whatever box the
    engine draws."""
    inked = list(map(dark_pixels, cells))
    if min(map(len, inked)) < 20:
        return f"a cell is blank (dark pixels per cell: {list(map(len, inked))})"
    for a in range(len(inked)):
        for b in range(a + 1, len(inked)):
            overlap = len(inked[a] & inked[b]) / len(inked[a] | inked[b])
            if overlap > 0.8:
                return f"cells {a} and {b} look alike ({overlap:.0%} of their dark pixels shared): boxes"
    return None


def bold_trouble(regular, bold):
    """Why the bold cells are not bolder than the regular ones, or None."""
    ratios = [len(dark_pixels(b)) / max(1, len(dark_pixels(r))) for r, b in zip(regular, bold)]
    if min(ratios) < 1.2:
        return f"bold cells are not darker (dark pixels, bold to regular: {[round(r, 2) for r in ratios]})"
    return None


def processes_with_mark(mark):
    """Processes whose environment holds mark (they inherited it from the run)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if mark.encode() in environ.read():
                    found.append(int(pid))
        except OSError:
            continue
    return found


class DemoRun(unittest.TestCase):
    def test_run_without_a_display_shows_the_passing_workbench_and_leaves_nothing_running(self):
        mark = f"QUORVEL_DEMO_RUN_MARK={uuid.uuid4()}"
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(dict([mark.split("=", 1)]), NO_AT_BRIDGE="1")
        env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="quorvel-demo-run-")
        run = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "run")], env=env, cwd="/",
                             capture_output=True, text=True, timeout=1500)
        self.assertEqual(run.returncode, 0, run.stdout[-2000:] + run.stderr[-2000:])
        shots = [line.split()[1] for line in run.stdout.splitlines() if line.startswith("Screenshot: ")]
        self.assertEqual(len(shots), 1, run.stdout)
        self.assertGreater(pixels_of(shots[0], WORKBENCH_GREEN), 20000, "the status bar is not green")
        regular = grey_cells(shots[0], CHINESE_LINE, CHINESE_CELLS)
        self.assertIsNone(glyph_trouble(regular), "the Chinese line is not shown as glyphs")
        self.assertIsNone(bold_trouble(regular, grey_cells(shots[0], CHINESE_BOLD_LINE, CHINESE_CELLS)))
        wait_until(lambda: not processes_with_mark(mark), "every process of the run to end", timeout=30)


class InstalledFolder(unittest.TestCase):
    def test_install_folder_copied_elsewhere_still_runs(self):
        work = tempfile.mkdtemp(prefix="quorvel-install-")
        try:
            first = os.path.join(work, "first")
            subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", first], check=True, capture_output=True)
            moved = os.path.join(work, "elsewhere", "Quorvel")
            shutil.copytree(first, moved, symlinks=True)
            shutil.rmtree(first)
            page = os.path.join(moved, "page.html")
            with open(page, "w") as out:
                out.write("<script>JsWriteLog('copied folder works'); JsExitExe();</script>")
            with open(os.path.join(moved, "SetConfig.ini"), "w") as out:
                out.write(f"[con]\nhttpurl=file://{page}\n")

            session = XSession(tray=False)
            try:
                process = subprocess.Popen([os.path.join(moved, "quorvel")], env=session.env, cwd=session.root)
                session.processes.append(process)
                self.assertEqual(process.wait(timeout=120), 0)
            finally:
                session.close()
            logs = os.path.join(moved, "quorvel.Log")
            text = "".join(pathlib.Path(logs, name).read_text(encoding="utf-8-sig") for name in os.listdir(logs))
            self.assertIn("copied folder works", text)
            tool = subprocess.run([os.path.join(moved, "quorvel-tool"), "--help"], capture_output=True, text=True)
            self.assertEqual(tool.returncode, 0)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
