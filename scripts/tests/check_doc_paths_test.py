#!/usr/bin/env python3
"""Runs check_doc_paths.py on small trees and compares what it reports."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_doc_paths.py")

# Each case: the lines of lib/README.md, and the paths the checker must report
# (an empty list: the document passes).
CASES = [
    ("an existing file", ["Reads `lib/Reader.h`."], []),
    ("a renamed file", ["Reads `lib/OldReader.h`."], ["lib/OldReader.h"]),
    ("an existing folder with a slash", ["Below `lib/tests/`."], []),
    ("a line number after the file", ["See `lib/Reader.h:12`."], []),
    ("a missing file after a command", ["Run `python3 scripts/gone.py --root .`."], ["scripts/gone.py"]),
    ("a quoted include", ['`#include "lib/Reader.h"` and `#include "lib/Gone.h"`'], ["lib/Gone.h"]),
    ("a pattern or a placeholder", ["`lib/tests/*_test.cpp`, `lib/<area>/`, `lib/{a,b}`"], []),
    ("a path below the folder, not the root", ["`tests/reader_test.cpp`"], []),
    ("a path below the folder whose first name is also the root's", ["`lib/x.h` and `scripts/own.sh`"], ["lib/x.h"]),
    ("what the build writes", ["`build/bin/reader_test`"], []),
    ("a web address", ["`https://example.org/lib/x`"], []),
    ("a code block", ["```", "cat lib/Gone.h", "```"], []),
    ("an existing relative link", ["[the tests](tests/reader_test.cpp)"], []),
    ("a relative link up the tree", ["[the map](../docs/ARCHITECTURE.md)"], []),
    ("a broken relative link", ["[old](Old.md#top)"], ["Old.md"]),
    ("a link out of the tree", ["[x](../../elsewhere.md)"], ["../../elsewhere.md"]),
]


def make_tree(root, readme_lines):
    for path in ["lib/Reader.h", "lib/tests/reader_test.cpp", "lib/scripts/own.sh", "scripts/run.sh",
                 "docs/ARCHITECTURE.md"]:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write("")
    with open(os.path.join(root, ".gitignore"), "w", encoding="utf-8") as f:
        f.write("/build*/\n")
    # A build folder's copies are not documents of the tree.
    os.makedirs(os.path.join(root, "build", "lib"))
    with open(os.path.join(root, "build", "lib", "README.md"), "w", encoding="utf-8") as f:
        f.write("`lib/NotThere.h`\n")
    with open(os.path.join(root, "lib", "README.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(readme_lines) + "\n")


def run_checker(root):
    done = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
    reported = [line.split(": ", 1)[1] for line in done.stdout.splitlines() if ": " in line]
    return done.returncode, reported


class CheckDocPathsTest(unittest.TestCase):
    def test_cases(self):
        for name, lines, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, lines)
                code, reported = run_checker(root)
                self.assertEqual(reported, expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_reports_file_and_line_of_the_map(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, ["nothing"])
            with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
                f.write("# Map\n\nStart at `scripts/run.sh`, then `scripts/setup.sh`.\n")
            done = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stdout, "docs/ARCHITECTURE.md:3: scripts/setup.sh\n")

    def test_missing_root_is_an_error_of_its_own(self):
        with tempfile.TemporaryDirectory() as root:
            code, _ = run_checker(os.path.join(root, "none"))
            self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
