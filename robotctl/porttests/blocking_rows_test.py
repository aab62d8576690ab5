#!/usr/bin/env python3
"""The cut rows of the blocking-move table, for the cases that
blocking_moves_test.cpp registers: the whole table, and the cross that the
thread-checked run takes, which must still hold every pair (each kind cut by
each interrupter, each interrupter cutting on each route, each kind cut on
each route)."""

import os
import re
import sys
import threading
import time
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


def cuts(table):
    """The cut rows as (route, kind, interrupter), with ROBOT_BLOCKING_TABLE
    set to `table` (None: unset)."""
    with mock.patch.dict(os.environ):
        os.environ.pop("ROBOT_BLOCKING_TABLE", None)
        if table:
            os.environ["ROBOT_BLOCKING_TABLE"] = table
        return [(route, kind, cut[0]) for route, kinds in registered_cases() for kind in kinds
                for cut in blocking_moves.INTERRUPTERS if blocking_moves.in_table(route, kind, cut)]


class TableRowsTest(unittest.TestCase):
    def test_the_whole_table_cuts_every_kind_by_every_interrupter_on_every_route(self):
        cases = registered_cases()
        self.assertEqual({r for r, _ in cases}, set(blocking_moves.ROUTES))
        self.assertEqual({k for _, kinds in cases for k in kinds}, set(blocking_moves.KINDS))
        names = [name for name, _, _ in blocking_moves.INTERRUPTERS]
        self.assertEqual(sorted(cuts(None)), sorted((r, k, n) for r, kinds in cases for k in kinds for n in names))

    def test_the_cross_keeps_every_pair_of_route_kind_and_interrupter(self):
        names = {name for name, _, _ in blocking_moves.INTERRUPTERS}
        got = cuts("cross")
        self.assertLess(len(got), len(cuts(None)))
        self.assertEqual({(r, n) for r, _, n in got}, {(r, n) for r in blocking_moves.ROUTES for n in names})
        self.assertEqual({(k, n) for _, k, n in got}, {(k, n) for k in blocking_moves.KINDS for n in names})
        self.assertEqual({(r, k) for r, k, _ in got}, {(r, k) for r, kinds in registered_cases() for k in kinds})


class SplineCutRowsTest(unittest.TestCase):
    def rows(self, table):
        with mock.patch.dict(os.environ):
            os.environ.pop("ROBOT_BLOCKING_TABLE", None)
            if table:
                os.environ["ROBOT_BLOCKING_TABLE"] = table
            return [(route, name) for route in blocking_moves.SPLINE_ROUTES for name, _, _ in blocking_moves.SPLINE_CUTS
                    if blocking_moves.spline_cut_in_table(route, name)]

    def test_the_routes_are_those_the_test_program_registers(self):
        with open(os.path.join(HERE, "blocking_moves_test.cpp")) as f:
            text = f.read()
        self.assertEqual(set(re.findall(r"--case splinecut --route (\w+)", text)), set(blocking_moves.SPLINE_ROUTES))

    def test_the_cross_cuts_a_block_by_each_interrupter_once_and_on_each_route(self):
        names = [name for name, _, _ in blocking_moves.SPLINE_CUTS]
        self.assertEqual(len(self.rows(None)), len(names) * len(blocking_moves.SPLINE_ROUTES))
        got = self.rows("cross")
        self.assertEqual(sorted(n for _, n in got), sorted(names))
        self.assertEqual({r for r, _ in got}, set(blocking_moves.SPLINE_ROUTES))


class MovingStates:
    """State frames of an arm that keeps moving: joint 1 steps each read."""

    def __init__(self):
        self.j1 = 0.0

    def latest(self):
        self.j1 += 0.01
        return {"jt_cur_pos": [self.j1, 0.0, 0.0, 0.0, 0.0, 0.0]}


class AnswerLimitTest(unittest.TestCase):
    def test_a_move_that_never_answers_while_the_arm_moves_fails_its_own_row(self):
        cell = mock.MagicMock()
        cell.states = MovingStates()
        cell.cmd.reply.side_effect = TimeoutError
        never = threading.Event()

        def silent_row(cell, route, kind, late):
            if late:
                return []
            route.move = blocking_moves.Move(kind, [90.0] + [0.0] * 5, "", [], None, own_s=0.02)
            # The answer's thread ends on its own well past the limit.
            route.thread = threading.Thread(target=never.wait, args=(3.0,), daemon=True)
            route.out = {"answer": 0}
            route.began = time.monotonic()
            route.thread.start()
            route.answer()
            return []
        args = mock.Mock(route="xmlrpc", kinds="MoveJ")
        with mock.patch.object(blocking_moves, "ANSWER_BOUND_S", 0.5), \
                mock.patch.object(blocking_moves, "earlier_stop_row", silent_row), \
                mock.patch.object(blocking_moves, "cut_row", lambda *a: []):
            began = time.monotonic()
            with self.assertRaises(AssertionError) as failed:
                blocking_moves.table_case(cell, args)
        never.set()
        self.assertLess(time.monotonic() - began, 2.0)
        self.assertIn("xmlrpc, MoveJ, earlier: MoveJ gave no answer in", str(failed.exception))


if __name__ == "__main__":
    unittest.main()
