"""register-desktop-entry of an installed folder: menu, autostart, and undoing both."""
import configparser
import os
import pathlib
import subprocess
import tempfile
import unittest


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


class RegisterDesktopEntry(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="quorvel-desktop-entry-"))
        self.folder = self.work / "Quorvel folder"
        subprocess.run(["cmake", "--install", os.environ["QUORVEL_BUILD_DIR"], "--prefix", self.folder],
                       check=True, capture_output=True)
        self.home = self.work / "home"
        self.env = dict(os.environ, HOME=str(self.home), XDG_DATA_HOME=str(self.home / "data"),
                        XDG_CONFIG_HOME=str(self.home / "config"))
        self.menu = self.home / "data/applications/quorvel.desktop"
        self.autostart = self.home / "config/autostart/quorvel.desktop"

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.work], check=True)

    def register(self, *options):
        return subprocess.run([self.folder / "register-desktop-entry", *options], env=self.env,
                              capture_output=True, text=True)

    def test_each_option_leaves_exactly_its_entries(self):
        cases = [  # options, menu entry expected, autostart entry expected
            ((), True, False),
            (("--autostart",), True, True),
        ]
        for options, in_menu, at_login in cases:
            with self.subTest(options=options):
                self.assertEqual(self.register(*options).returncode, 0)
                self.assertEqual(self.menu.exists(), in_menu)
                self.assertEqual(self.autostart.exists(), at_login)
                for entry in filter(pathlib.Path.exists, (self.menu, self.autostart)):
                    self.assertEqual(desktop_entry(entry)["Exec"], f'"{self.folder}/quorvel"')
                    self.assertEqual(desktop_entry(entry)["Icon"], "quorvel")
                self.assertTrue((self.home / "data/icons/hicolor/48x48/apps/quorvel.png").exists())
                self.assertEqual(self.register("--remove").returncode, 0)
                left = [str(p) for p in self.home.rglob("*") if p.is_file() and "quorvel" in p.name]
                self.assertEqual(left, [], "--remove left entries behind")

    def test_an_unknown_option_is_refused(self):
        run = self.register("--autostrat")
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage", run.stderr)
        self.assertFalse(self.home.exists())
