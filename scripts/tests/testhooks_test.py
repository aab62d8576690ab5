#!/usr/bin/env python3
"""No header that production code includes declares a ...ForTest function:
those are declared in the module's _testhooks.h beside its header, which only
tests, benchmarks and fuzz programs include."""

import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# Folders of test, benchmark and fuzz code, and the build folders.
NOT_PRODUCTION = {"tests", "porttests", "bench", "fuzz"}

DECLARATION = re.compile(r"\b(\w*ForTests?\w*)\s*\(")


def production_headers():
    for top, dirs, files in os.walk(SOURCE):
        rel = os.path.relpath(top, SOURCE)
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")
                   and d not in NOT_PRODUCTION]
        for name in files:
            if name.endswith(".h") and not name.endswith("_testhooks.h"):
                yield os.path.normpath(os.path.join(rel, name))


def declared_hooks(path):
    names = set()
    with open(os.path.join(SOURCE, path), encoding="utf-8", errors="replace") as f:
        for line in f:
            code = line.split("//", 1)[0]
            if code.lstrip().startswith("#"):
                continue
            names.update(DECLARATION.findall(code))
    return names


class TestHooksTest(unittest.TestCase):
    def test_production_headers_declare_no_test_hook(self):
        found = {}
        for path in production_headers():
            names = declared_hooks(path)
            if names:
                found[path] = sorted(names)
        self.assertEqual({}, found, "declare these in the module's _testhooks.h")


if __name__ == "__main__":
    unittest.main()
