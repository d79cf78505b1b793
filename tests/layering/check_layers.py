"""The layers' rule, read from the includes: a file includes only headers of its own layer and the layers below.

Bottom up: platform/ -> crypto/, logging/ -> settings/, relay/ -> bridge/ -> ui/ -> app/, with tools/ beside ui/.
Layers on one level are siblings and do not include each other.
"""
import os
import pathlib
import re
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
LEVEL = {"platform": 0, "crypto": 1, "logging": 1, "settings": 2, "relay": 2, "bridge": 3, "ui": 4, "tools": 4,
         "app": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/', re.M)


def uphill_includes(root):
    """(file, included layer) for every include of a layer that is not below the file's own."""
    found = []
    for layer in LEVEL:
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".c"):
                continue
            for included in INCLUDE.findall(path.read_text(errors="replace")):
                if included in LEVEL and included != layer and LEVEL[included] >= LEVEL[layer]:
                    found.append((str(path.relative_to(root)), included))
    return found


class Layering(unittest.TestCase):
    def test_no_file_includes_a_layer_above_or_beside_its_own(self):
        self.assertEqual(uphill_includes(SOURCE_DIR), [])

    def test_the_check_sees_each_kind_of_breach(self):
        cases = [  # (file, its includes, breaches expected)
            ("platform/webview/View.cpp", '#include "bridge/ScriptCall.h"', [("platform/webview/View.cpp", "bridge")]),
            ("tools/Tool.cpp", '#include "ui/uMain.h"', [("tools/Tool.cpp", "ui")]),
            ("settings/Page.cpp", '#  include "relay/ServerEndpoint.h"', [("settings/Page.cpp", "relay")]),
            ("bridge/Handlers.cpp", '#include "relay/uHttpClient.h"\n#include "bridge/Table.h"\n#include <gtk/gtk.h>',
             []),
            ("app/Main.cpp", '#include "ui/uMain.h"\n#include "tests/Fake.h"', []),
        ]
        for name, text, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder, name)
                path.parent.mkdir(parents=True)
                path.write_text(text + "\n")
                self.assertEqual(uphill_includes(pathlib.Path(folder)), expected)


if __name__ == "__main__":
    unittest.main()
