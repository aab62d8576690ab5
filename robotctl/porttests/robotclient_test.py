#!/usr/bin/env python3
"""The waits of the port tests' client, fed with recorded frame sequences:
what a loaded machine sends must not end a wait before the arm is there."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import StateReader, wait_settled  # noqa: E402


def reader(frames):
    """A state reader without a socket whose frames (arrival time, joint 1,
    motion_done) have all come in already, each one after the wait began."""
    states = StateReader.__new__(StateReader)
    states.frames = [(t, {"jt_cur_pos": [j, 0, 0, 0, 0, 0], "motion_done": done}) for t, j, done in frames]
    states.cond = threading.Condition()
    states.error = None
    states.count = lambda: 0
    return states


class WaitSettledTest(unittest.TestCase):
    def test_repeated_frames_of_a_moving_arm_do_not_settle_it(self):
        # Frames every 0.1 s; the record is rebuilt late three times over,
        # as under the thread checker on two loaded CPUs, halfway to 10.
        cases = {
            "repeats while the motion runs": (
                [(0.0, 1, 0), (0.1, 5, 0), (0.2, 5, 0), (0.3, 5, 0), (0.4, 5, 0), (0.5, 8, 0),
                 (0.6, 10, 1), (0.7, 10, 1), (0.8, 10, 1)], 10),
            "done frames of a standing arm": ([(0.0, 3, 1), (0.1, 3, 1), (0.2, 3, 1)], 3),
            # A paused motion stands without being done: it counts once the
            # joints have stayed for two seconds.
            "a pause": ([(0.1 * k, 4, 0) for k in range(25)], 4),
        }
        for name, (frames, at) in cases.items():
            with self.subTest(name):
                self.assertEqual(wait_settled(reader(frames), timeout=1.0)[0], at)

    def test_a_pause_shorter_than_the_bound_is_no_stand(self):
        frames = [(0.1 * k, 4, 0) for k in range(15)]
        with self.assertRaises(TimeoutError):
            wait_settled(reader(frames), timeout=0.05)


if __name__ == "__main__":
    unittest.main()
