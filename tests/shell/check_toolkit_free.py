"""The main window and the program entry compile without the toolkit: no
compile command for a file of ui/ or app/ gets one of the include folders
that GTK, WebKit or X11 name through pkg-config, and none of those files
includes one of their headers (X11's lie on the compiler's own path). The
platform layers' public headers include none either.

Usage: check_toolkit_free.py <compile_commands.json> <source folder>"""
import json
import os
import re
import shlex
import subprocess
import sys
import unittest

TOOLKIT_PACKAGES = ["gtk+-3.0", "gtk+-x11-3.0", "webkit2gtk-4.1", "x11"]
TOOLKIT_HEADER = re.compile(
    r'^\s*#\s*include\s*[<"](gtk|gdk|gdk-pixbuf|glib|gio|gobject|webkit2|webkit|jsc|JavaScriptCore|libsoup|X11|cairo|pango|windows|winhttp)[/.]',
    re.MULTILINE)
BACK_END_FILE = re.compile(r"\.(gtk|glib|gdbus|gdk|win32|posix|iconv)\.h$")
INCLUDE_FLAGS = ("-I", "-isystem", "-iquote", "-idirafter")
FOLDERS = ("ui", "app")


def include_folders(arguments):
    folders = []
    for index, argument in enumerate(arguments):
        for flag in INCLUDE_FLAGS:
            if argument == flag and index + 1 < len(arguments):
                folders.append(arguments[index + 1])
            elif argument.startswith(flag) and argument != flag:
                folders.append(argument[len(flag):])
    return [os.path.normpath(folder) for folder in folders]


class ToolkitFreeTest(unittest.TestCase):
    compile_commands = None
    source_folder = None

    def setUp(self):
        flags = subprocess.run(["pkg-config", "--cflags-only-I"] + TOOLKIT_PACKAGES, check=True,
                               capture_output=True, text=True).stdout
        self.toolkit = {os.path.normpath(flag[2:]) for flag in shlex.split(flags)}
        self.assertIn(os.path.normpath("/usr/include/gtk-3.0"), self.toolkit)
        with open(self.compile_commands) as text:
            entries = json.load(text)
        roots = [os.path.join(self.source_folder, folder) + os.sep for folder in FOLDERS]
        self.entries = [entry for entry in entries
                        if any(os.path.normpath(os.path.join(entry["directory"], entry["file"])).startswith(root)
                               for root in roots)]

    def test_no_toolkit_include_folder_in_their_compile_commands(self):
        compiled = {os.path.relpath(entry["file"], self.source_folder) for entry in self.entries}
        # The files that use the window layers are among them.
        self.assertLessEqual({"ui/uMain.cpp", "app/Quorvel.cpp"}, compiled)
        for entry in self.entries:
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            with self.subTest(file=entry["file"]):
                self.assertEqual(set(include_folders(arguments)) & self.toolkit, set())

    def test_no_toolkit_header_in_their_sources(self):
        for folder in FOLDERS:
            for root, _, files in os.walk(os.path.join(self.source_folder, folder)):
                for name in files:
                    if not name.endswith((".cpp", ".h")):
                        continue
                    path = os.path.join(root, name)
                    with open(path, encoding="utf-8") as text:
                        with self.subTest(file=path):
                            self.assertEqual(TOOLKIT_HEADER.findall(text.read()), [])

    def test_public_platform_headers_name_no_toolkit(self):
        # A header named by its back end (Form.gtk.h, TrayMenuItem.glib.h) is that back end's own.
        checked = 0
        for root, _, files in os.walk(os.path.join(self.source_folder, "platform")):
            for name in files:
                if not name.endswith(".h") or BACK_END_FILE.search(name):
                    continue
                checked += 1
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as text:
                    with self.subTest(file=path):
                        self.assertEqual(TOOLKIT_HEADER.findall(text.read()), [])
        self.assertGreater(checked, 20)


if __name__ == "__main__":
    ToolkitFreeTest.compile_commands, ToolkitFreeTest.source_folder = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
