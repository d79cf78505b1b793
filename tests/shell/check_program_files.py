"""The executable and its modules as built: the executable and the shared
core need no toolkit library, no module holds a copy of what the core
defines (a second logger, a second instance guard), and each module binds
its own calls at load.

Usage: check_program_files.py <folder with quorvel and its modules>"""
import re
import subprocess
import sys
import unittest

TOOLKIT = re.compile(r"^\s*lib(gtk|gdk|webkit2gtk|javascriptcoregtk|soup|glib|gio|gobject|X11)[-_.]", re.M)
MODULES = ("quorvel-window.so", "quorvel-box.so")


def strong_definitions(path):
    """The functions and data the file defines for others, weak ones aside."""
    listing = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    return {fields[2] for fields in (line.split(None, 2) for line in listing.splitlines())
            if len(fields) == 3 and fields[1] in "TDBR"}


class ProgramFilesTest(unittest.TestCase):
    folder = None

    def test_the_executable_and_the_core_need_no_toolkit(self):
        for name in ("quorvel", "libquorvel-core.so"):
            with self.subTest(name):
                needed = subprocess.run(["ldd", f"{self.folder}/{name}"], check=True, capture_output=True,
                                        text=True).stdout
                self.assertIn("libc.so", needed)
                self.assertEqual(TOOLKIT.findall(needed), [])

    def test_the_window_module_needs_the_toolkit(self):
        needed = subprocess.run(["ldd", f"{self.folder}/quorvel-window.so"], check=True, capture_output=True,
                                text=True).stdout
        self.assertIn("gtk", TOOLKIT.findall(needed))
        self.assertIn("webkit2gtk", TOOLKIT.findall(needed))

    def test_no_module_defines_what_the_core_does(self):
        core = strong_definitions(f"{self.folder}/libquorvel-core.so")
        self.assertTrue([name for name in core if "StartGlobalLogger" in name])
        for module in MODULES:
            with self.subTest(module):
                self.assertEqual(strong_definitions(f"{self.folder}/{module}") & core, set())

    def test_each_file_finds_its_own_libraries_beside_itself_only(self):
        # Not in the build folder, nor in the working folder, which an empty
        # entry would mean.
        for name in ("quorvel", "libquorvel-core.so", *MODULES):
            with self.subTest(name):
                dynamic = subprocess.run(["readelf", "-d", f"{self.folder}/{name}"], check=True,
                                         capture_output=True, text=True).stdout
                self.assertEqual(re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]", dynamic),
                                 ["$ORIGIN"])

    def test_each_module_binds_its_own_calls_at_load(self):
        # The program loads them lazily; this keeps a module that needs a
        # routine the desk's libraries lack from failing only when called.
        for module in MODULES:
            with self.subTest(module):
                dynamic = subprocess.run(["readelf", "-d", f"{self.folder}/{module}"], check=True,
                                         capture_output=True, text=True).stdout
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW")


if __name__ == "__main__":
    ProgramFilesTest.folder = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
