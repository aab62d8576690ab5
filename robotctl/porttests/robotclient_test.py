#!/usr/bin/env python3
"""The waits of the port tests' client, fed with recorded frame sequences:
what a loaded machine sends must not end a wait before the arm is there,
and the random sequence's judge of an arrival must not miss packets this
script read late."""

import os
import sys
import threading
import time
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_sequence  # noqa: E402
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


def stamped(monotonic):
    """The robotCurTime of a packet sampled at a time.monotonic() time."""
    wall = monotonic + random_sequence.WALL_LESS_MONOTONIC
    t = time.localtime(wall)
    return {"year": t.tm_year, "mouth": t.tm_mon, "day": t.tm_mday, "hour": t.tm_hour, "minute": t.tm_min,
            "second": t.tm_sec, "millisecond": int(round(wall % 1.0 * 1000.0)) % 1000}


class ArrivalWindowTest(unittest.TestCase):
    """A blocking move's answer judged on the real-time packets: the arm at
    its target in a packet the controller sampled up to 0.3 s after the
    answer, however late this script read it."""

    def arrived(self, packets, answered):
        run = random_sequence.Run.__new__(random_sequence.Run)
        run.cell = types.SimpleNamespace(done_range=0.01)
        run.realtime = reader([])
        run.realtime.frames = [(read, {"jt_cur_pos": [j, 0, 0, 0, 0, 0], "robotCurTime": stamped(sent)})
                               for sent, read, j in packets]
        return run.arrived([10.0, 0, 0, 0, 0, 0], 0, answered)

    def test_the_window_is_of_the_packets_sampling_times(self):
        now = time.monotonic()
        # Packets every 8 ms (sampled, read, joint 1) of an arm coming to 10
        # as the move answers at now + 0.1.
        approach = [(now + 0.008 * k, now + 0.008 * k + 0.002, 10.0 - 0.023 * (12 - k)) for k in range(12)]
        cases = {
            "read as sent": (approach + [(now + 0.096 + 0.008 * k, now + 0.098 + 0.008 * k, 10.0)
                                         for k in range(50)], True),
            # The reading thread held back half a second from just before the
            # answer: the packets of the arrival, sampled before it, all read
            # at once 0.4 s after it.
            "read late in one burst": (approach + [(now + 0.096 + 0.008 * k, now + 0.5, 10.0) for k in range(50)],
                                       True),
            # The arm came only 0.4 s after the answer, read as sent.
            "arrived past the window": (approach + [(now + 0.096 + 0.008 * k, now + 0.098 + 0.008 * k, 9.97)
                                                    for k in range(50)] +
                                        [(now + 0.5 + 0.008 * k, now + 0.502 + 0.008 * k, 10.0) for k in range(5)],
                                        False),
        }
        for name, (packets, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.arrived(packets, now + 0.1), expected)


if __name__ == "__main__":
    unittest.main()
