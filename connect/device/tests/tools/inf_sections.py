#!/usr/bin/env python3
"""Prints an INF's sections as Python's configparser reads them.

An independent reader of the suite's INF for the modem installer's tests:
one line per section ("[name]") followed by its lines in order as
"key<TAB>value" ("key<TAB>" and no value mark "-" for a line without
'='). Keys keep their case; ';' starts a comment.
"""
import configparser
import sys

parser = configparser.ConfigParser(
    delimiters=("=",),
    comment_prefixes=(";",),
    inline_comment_prefixes=(";",),
    allow_no_value=True,
    interpolation=None,
    strict=True,
)
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8") as f:
    parser.read_file(f)
for name in parser.sections():
    print("[%s]" % name)
    for key, value in parser.items(name, raw=True):
        print("%s\t%s" % (key, "-" if value is None else "=" + value))
