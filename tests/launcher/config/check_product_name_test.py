#!/usr/bin/env python3
"""The build's check of the launcher's product name, run on configurations
with names the launcher runs and names it refuses: it must stop the build
for exactly the second kind. The names are those of the launcher's own name
tests, and the attribute is read as the launcher reads it (a line break
written in the attribute stays a line break, which XML readers that
normalise attributes would turn into a blank).

usage: check_product_name_test.py <check_product_name>
"""
import os
import subprocess
import sys
import tempfile

BOM = b"\xef\xbb\xbf"

# (the attribute as written in the document, whether the launcher runs it)
CASES = [
    ("Velmor", True),
    ("WendRastKulPo_Beta", True),
    ("\u5929\u9f99\u516b\u90e8\u4e4b\u98ce\u4e91\u518d\u8d77", True),
    ("\ub9ac\ub2c8\uc9c0\ud074\ub798\uc2dd\uc5d0\ub514\uc158", True),
    ("\u041f\u043e\u0432\u0435\u043b\u0438\u0442\u0435\u043b\u044c "
     "\u0434\u0440\u0430\u043a\u043e\u043d\u043e\u0432", True),
    ("Velmor..Online", True),
    ("Velmor Inc.", True),
    ("Velmor ", True),
    ("V" * 230, True),
    ("KVTPLA~1", True),
    ("100%", True),
    ("AT&amp;T", True),
    ("", False),
    (".", False),
    ("..", False),
    ("..\\Downloads", False),
    ("a/b", False),
    ("Velmor?", False),
    ("CON", False),
    ("lpt1.log", False),
    ("kvtplayer", False),
    ("KvtPlayer", False),
    ("Velmor&#1;", False),
    ("Velmor&#0;Other", False),
    ("Velmor&#10;", False),
    ("Velmor\n", False),
    ("Velmor\t", False),
]


def document(attribute):
    text = ('<?xml version="1.0" encoding="utf-8"?>\n<Config RunPlace="LocalAppData">\n'
            '  <Update Enable="true" ProductName="' + attribute + '" UpdaterFileName="v.exe"/>\n'
            '</Config>\n')
    return BOM + text.encode("utf-8")


def main():
    check = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "config.xml")
        for attribute, runs in CASES:
            with open(path, "wb") as out:
                out.write(document(attribute))
            passed = subprocess.run([check, path], stderr=subprocess.DEVNULL).returncode == 0
            if passed != runs:
                failures.append(f"{attribute!r}: the check {'passes' if passed else 'stops'} it")
        # No Update element at all: the empty name. Two of them: the last one.
        for text, runs in [("<Config/>", False),
                           ('<Config><Update ProductName="Velmor"/><Update/></Config>', False),
                           ('<Config><Update/><Update ProductName="Velmor"/></Config>', True),
                           ('<Config><Update ProductName="kvtplayer" ProductName="Velmor"/>'
                            '</Config>', True),
                           ("<Config", False)]:
            with open(path, "wb") as out:
                out.write(BOM + text.encode("utf-8"))
            passed = subprocess.run([check, path], stderr=subprocess.DEVNULL).returncode == 0
            if passed != runs:
                failures.append(f"{text!r}: the check {'passes' if passed else 'stops'} it")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
