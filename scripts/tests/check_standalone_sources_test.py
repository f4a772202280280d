#!/usr/bin/env python3
"""Runs check-standalone-sources on a small tree whose unity batch hides a
missing include, and on changes of a git history."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-standalone-sources")
COMPILER = shutil.which("clang++-14") or shutil.which("c++")

# a.cpp brings <cstring> in; b.cpp calls strlen without it, which compiles
# only after a.cpp in one batch.
FILES = {
    "lib/a.cpp": '#include <cstring>\nint a() { return static_cast<int>(std::strlen("x")); }\n',
    "lib/b.cpp": 'int b() { return static_cast<int>(std::strlen("yy")); }\n',
    "lib/d.h": "#pragma once\n#include <cstring>\ninline int d() { return static_cast<int>(std::strlen(\"z\")); }\n",
    "lib/e.cpp": '#include "lib/d.h"\nvoid e(char* p) { std::memset(p, 0, 1); }\n',
}


def write(root, path, text):
    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def make_tree(root, files):
    for path, text in files.items():
        write(root, path, text)
    write(root, ".gitignore", "/build/\n")
    unity = os.path.join(root, "build", "lib", "Unity", "unity_0_cxx.cxx")
    write(root, os.path.relpath(unity, root),
          "".join(f'#include "{os.path.join(root, p)}"\n' for p in ("lib/a.cpp", "lib/b.cpp")))
    entries = [{
        "directory": os.path.join(root, "build"),
        "command": f"{COMPILER} -I{root} -std=c++20 -O2 -o lib/u.o -c {unity}",
        "file": unity,
    }, {
        "directory": os.path.join(root, "build"),
        "command": f"{COMPILER} -I{root} -std=c++20 -O2 -o lib/e.o -c {os.path.join(root, 'lib/e.cpp')}",
        "file": os.path.join(root, "lib/e.cpp"),
    }]
    write(root, "build/compile_commands.json", json.dumps(entries))
    return unity


def run_checker(root, *args):
    done = subprocess.run([sys.executable, CHECKER, "--build", os.path.join(root, "build"),
                           "--root", root, "--jobs", "2", *args], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def git(root, *args):
    subprocess.run(["git", "-C", root, "-c", "user.name=t", "-c", "user.email=t@t", *args],
                   check=True, capture_output=True)


@unittest.skipIf(COMPILER is None, "no C++ compiler")
class StandaloneSourcesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)

    def test_a_file_that_compiles_only_in_its_batch_is_named(self):
        unity = make_tree(self.root, FILES)
        # The batch itself compiles: what the unity build hides.
        self.assertEqual(0, subprocess.run([COMPILER, f"-I{self.root}", "-std=c++20", "-fsyntax-only", unity],
                                           capture_output=True).returncode)
        rc, out = run_checker(self.root, "--all")
        self.assertEqual(1, rc, out)
        self.assertIn("does not compile on its own: lib/b.cpp", out)
        self.assertNotIn("lib/a.cpp", out)
        self.assertIn("2 of 3 files", out)

    def test_the_tree_passes_once_the_file_includes_what_it_uses(self):
        files = dict(FILES, **{"lib/b.cpp": "#include <cstring>\n" + FILES["lib/b.cpp"]})
        make_tree(self.root, files)
        rc, out = run_checker(self.root, "--all")
        self.assertEqual(0, rc, out)

    def test_a_header_that_stops_including_breaks_its_includers_and_they_are_checked(self):
        files = dict(FILES, **{"lib/b.cpp": "#include <cstring>\n" + FILES["lib/b.cpp"]})
        make_tree(self.root, files)
        git(self.root, "init", "-q")
        git(self.root, "add", "-A")
        git(self.root, "commit", "-qm", "base")
        # d.h no longer needs <cstring>; e.cpp, unchanged, relied on it.
        write(self.root, "lib/d.h", "#pragma once\ninline int d() { return 1; }\n")
        git(self.root, "commit", "-qam", "d.h smaller")
        rc, out = run_checker(self.root, "--changed-since", "HEAD~1")
        self.assertEqual(1, rc, out)
        self.assertIn("does not compile on its own: lib/e.cpp", out)
        self.assertIn("1 of 2 files", out)  # d.h alone, and e.cpp; a.cpp and b.cpp are not asked

    def test_a_base_the_clone_does_not_have_checks_every_file(self):
        make_tree(self.root, FILES)
        git(self.root, "init", "-q")
        git(self.root, "add", "-A")
        git(self.root, "commit", "-qm", "base")
        write(self.root, "scripts/standalone-base", "0123456789abcdef0123456789abcdef01234567\n")
        rc, out = run_checker(self.root, "--changed-since", "auto")
        self.assertEqual(1, rc, out)
        self.assertIn("checking every file", out)
        self.assertIn("lib/b.cpp", out)


if __name__ == "__main__":
    unittest.main()
