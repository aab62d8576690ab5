#!/usr/bin/env python3
"""The soak's memory verdict: a run shorter than the one the slope is judged
on is not failed on its heap's growth to the working size, and a run long
enough is judged on the slope of its last two thirds."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import soak  # noqa: E402

# A minute's run on a loaded machine: the heap grows for its first half
# (samples every 5 s, KiB), then stays.
WARMUP = [(0.0, 48332), (5.0, 50000), (10.0, 51500), (15.0, 52800), (20.0, 54000), (25.0, 55000), (30.0, 55600)]
FLAT_MINUTE = WARMUP + [(t, 55600) for t in range(35, 61, 5)]


def growing(seconds, kib_per_s):
    """A default-length run: the warm-up, then a steady growth."""
    return WARMUP + [(t, 55600 + kib_per_s * (t - 30)) for t in range(35, seconds + 1, 5)]


class MemoryVerdict(unittest.TestCase):
    def test_a_short_run_is_not_judged_on_its_warm_up(self):
        slope, samples, verdict = soak.memory_verdict(60, FLAT_MINUTE)
        # Judged, the warm-up's slope times 600 s would fail the run.
        self.assertGreater(slope * soak.RSS_WINDOW_S, soak.RSS_LIMIT_KIB)
        self.assertEqual(samples, 9)
        self.assertEqual(verdict, "not judged")

    def test_a_run_of_the_default_length_is_judged_on_its_last_two_thirds(self):
        for kib_per_s, expected in ((0.0, "within"), (1.5, "within"), (2.0, "over")):
            with self.subTest(kib_per_s=kib_per_s):
                slope, samples, verdict = soak.memory_verdict(600, growing(600, kib_per_s))
                self.assertEqual(samples, 81)
                self.assertAlmostEqual(slope, kib_per_s, places=6)
                self.assertEqual(verdict, expected)


if __name__ == "__main__":
    unittest.main()
