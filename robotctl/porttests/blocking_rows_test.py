#!/usr/bin/env python3
"""The rows the blocking-move table runs, for the cases blocking_moves_test.cpp
registers: the whole table, and the cross the thread-checked run takes, which
must still cut a move by every interrupter on every route and each kind by
each interrupter on some route."""

import os
import re
import sys
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import blocking_moves  # noqa: E402


def registered_cases():
    """(route, kinds) of each table case of the test program."""
    with open(os.path.join(HERE, "blocking_moves_test.cpp")) as f:
        text = f.read()
    return [(route, kinds.split(",")) for route, kinds in
            re.findall(r"--case table --route (\w+) --kinds ([\w,]+)", text)]


def rows(table):
    """The rows of every registered case, as (route, kind, what, row), with
    ROBOT_BLOCKING_TABLE set to `table` (None: unset)."""
    with mock.patch.dict(os.environ):
        os.environ.pop("ROBOT_BLOCKING_TABLE", None)
        if table:
            os.environ["ROBOT_BLOCKING_TABLE"] = table
        return [(route, kind, what, row) for route, kinds in registered_cases()
                for kind, what, row in blocking_moves.table_rows(route, kinds)]


def cuts(table):
    """The cut rows, as (route, kind, interrupter)."""
    return [(route, kind, row[0]) for route, kind, what, row in rows(table) if what == "cut"]


class TableRowsTest(unittest.TestCase):
    def test_the_whole_table_cuts_every_kind_by_every_interrupter_on_every_route(self):
        cases = registered_cases()
        self.assertEqual({r for r, _ in cases}, set(blocking_moves.ROUTES))
        self.assertEqual({k for _, kinds in cases for k in kinds}, set(blocking_moves.KINDS))
        names = [name for name, _, _ in blocking_moves.INTERRUPTERS]
        got = cuts(None)
        self.assertEqual(sorted(got), sorted((r, k, n) for r, kinds in cases for k in kinds for n in names))

    def test_the_cross_keeps_each_interrupter_on_each_route_and_kind(self):
        names = {name for name, _, _ in blocking_moves.INTERRUPTERS}
        got = cuts("cross")
        self.assertLess(len(got), len(cuts(None)))
        self.assertEqual({(r, n) for r, _, n in got}, {(r, n) for r in blocking_moves.ROUTES for n in names})
        self.assertEqual({(k, n) for _, k, n in got}, {(k, n) for k in blocking_moves.KINDS for n in names})
        # The earlier rows stay whole: every kind's, and the held cycle's
        # once a case.
        earlier = [(r, k, row) for r, k, what, row in rows("cross") if what == "earlier"]
        self.assertEqual(earlier, [(r, k, row) for r, k, what, row in rows(None) if what == "earlier"])


if __name__ == "__main__":
    unittest.main()
