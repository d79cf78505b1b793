"""The page's typings: the demo page checks clean, and each marked wrong call fails with its error."""
import os
import re
import subprocess
import unittest

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TYPINGS = os.path.join(SOURCE_DIR, "sdk", "quorvel.d.ts")


def type_errors(*scripts):
    """(file name, line, error code) of every error tsc reports for the scripts."""
    run = subprocess.run([os.environ.get("TSC", "tsc"), "--noEmit", "--allowJs", "--checkJs", "--target", "es2020",
                          "--lib", "es2020,dom", TYPINGS, *scripts], capture_output=True, text=True)
    errors = {(os.path.basename(m[1]), int(m[2]), m[3])
              for m in re.finditer(r"^(.+?)\((\d+),\d+\): error (TS\d+)", run.stdout, re.M)}
    if run.returncode != 0 and not errors:
        raise AssertionError("tsc failed without type errors:\n" + run.stdout + run.stderr)
    return errors


class PageTypings(unittest.TestCase):
    def test_the_demo_page_type_checks(self):
        self.assertEqual(type_errors(os.path.join(SOURCE_DIR, "demo", "workbench.js")), set())

    def test_exactly_the_marked_calls_fail(self):
        fixture = os.path.join(os.path.dirname(__file__), "calls.js")
        with open(fixture, encoding="utf-8") as source:
            expected = {("calls.js", number, m[1]) for number, line in enumerate(source, 1)
                        if (m := re.search(r"expect-error (TS\d+)", line))}
        self.assertGreater(len(expected), 0)
        self.assertEqual(type_errors(fixture), expected)


if __name__ == "__main__":
    unittest.main()
