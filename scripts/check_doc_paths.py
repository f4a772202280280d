#!/usr/bin/env python3
"""Fails when the map or a folder's README names a path that is not in the tree.

Read: docs/ARCHITECTURE.md and every README.md below the source root (build
folders and hidden folders left out). Checked: each word of a `code span`
whose first component is an entry at the top of the tree
(`platform/clock/Clock.h`, `scripts/test.sh`, `.ci/run`), found from the
root or from the document's own folder, and the target of
every relative link (`[text](../sync/README.md)`, resolved from the file that
holds it). Words with a pattern or a placeholder in them (`*`, `<area>`,
`{a,b}`, `…`) name no one path and are not checked; nor is what a build
writes (`build/…`, the top-level entries .gitignore names).

  check_doc_paths.py --root DIR

Exit status 0: every path exists; 1: a path is missing, printed as
"file:line: path"; 2: the root could not be read.
"""
import argparse
import fnmatch
import os
import re
import sys

CODE_SPAN = re.compile(r"(`+)(.+?)\1")
LINK = re.compile(r"\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
PLACEHOLDER = re.compile(r"[*?<>{}\[\]…$]")
# Quotes, brackets and sentence marks around a word are not part of a path.
TRIM = "\"'(),;.:"


def ignored_top_entries(root):
    """Top-level names .gitignore gives to what a build or an editor writes."""
    patterns = []
    try:
        with open(os.path.join(root, ".gitignore"), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    patterns.append(line.strip("/"))
    except OSError:
        pass
    return patterns


def top_entries(root):
    ignored = ignored_top_entries(root)
    names = set()
    for name in os.listdir(root):
        if name == ".git" or any(fnmatch.fnmatch(name, p) for p in ignored):
            continue
        names.add(name)
    return names


def documents(root):
    """The map and every folder's README.md, as paths relative to root."""
    found = []
    if os.path.isfile(os.path.join(root, "docs", "ARCHITECTURE.md")):
        found.append(os.path.join("docs", "ARCHITECTURE.md"))
    ignored = ignored_top_entries(root)
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = sorted(
            d for d in dirs
            if not d.startswith(".")
            and not (rel == "." and any(fnmatch.fnmatch(d, p) for p in ignored)))
        if "README.md" in files:
            found.append(os.path.normpath(os.path.join(rel, "README.md")))
    return found


def repository_words(span, tops):
    """The words of a code span that look like paths from the root."""
    for word in span.split():
        word = word.strip(TRIM)
        if "/" not in word or PLACEHOLDER.search(word) or "://" in word:
            continue
        # A line or a name after the file: `Tapi.cpp:120`, `File.h::Name`.
        word = word.split(":", 1)[0]
        if word.startswith("./"):
            word = word[2:]
        if word.split("/", 1)[0] in tops:
            yield word


def link_targets(line):
    for target in LINK.findall(line):
        if "://" in target or target.startswith(("#", "mailto:")):
            continue
        target = target.split("#", 1)[0]
        if target and not PLACEHOLDER.search(target):
            yield target


def missing_paths(root):
    tops = top_entries(root)
    for doc in documents(root):
        folder = os.path.dirname(doc)
        with open(os.path.join(root, doc), encoding="utf-8") as f:
            in_fence = False
            for number, line in enumerate(f, 1):
                if line.lstrip().startswith("```"):
                    in_fence = not in_fence
                    continue
                # A fenced block shows code or a session, not a claim about the tree.
                if in_fence:
                    continue
                for _, span in CODE_SPAN.findall(line):
                    for word in repository_words(span, tops):
                        # A folder's README may name its own files from its folder
                        # (`tools/netsh.cpp` below `platform/net`).
                        if not (os.path.exists(os.path.join(root, word))
                                or os.path.exists(os.path.join(root, folder, word))):
                            yield doc, number, word
                for target in link_targets(line):
                    path = os.path.normpath(os.path.join(folder, target))
                    if path.startswith("..") or not os.path.exists(os.path.join(root, path)):
                        yield doc, number, target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(root):
        print(f"check_doc_paths: {root} is not a folder", file=sys.stderr)
        return 2
    missing = list(missing_paths(root))
    for doc, number, path in missing:
        print(f"{doc}:{number}: {path}")
    if missing:
        print(f"check_doc_paths: {len(missing)} path(s) named in the documents are not in the tree", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
