#!/usr/bin/env python3
"""The soak's memory verdict: a run shorter than the one the slope is judged
on is not failed on its heap's growth to the working size, and a run long
enough is judged on the slope of its last two thirds; the run's verdict and
its figures for the benchmark table follow that memory verdict."""

import json
import os
import sys
import tempfile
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


def clean_load():
    """The counts of a load that lost nothing and took every stop route."""
    stats = soak.Stats()
    stats.sent = stats.answered = 400
    stats.connections = 12
    stats.drops["FIN"] = 3
    stats.state_frames = 900
    stats.stops = {route: 1 for route in soak.STOP_ROUTES}
    return stats


class RunVerdict(unittest.TestCase):
    def test_the_memory_fails_a_run_only_when_judged_over(self):
        not_judged = "nothing lost; memory not judged under %d s" % soak.MEMORY_JUDGED_FROM_S
        short_memory = soak.memory_verdict(60, FLAT_MINUTE)[2]
        cases = (
            # seconds, memory verdict, a fault of the load (attribute, value), passed, summary
            (60, short_memory, None, True, not_judged),
            (60, "not judged", ("lost", 1), False, "FAILED"),
            (600, "within", None, True, "flat, nothing lost"),
            (600, "over", None, False, "FAILED"),
        )
        for seconds, memory, fault, passed, summary in cases:
            with self.subTest(seconds=seconds, memory=memory, fault=fault):
                stats = clean_load()
                if fault:
                    setattr(stats, *fault)
                self.assertEqual(soak.run_verdict(seconds, True, 0, memory, 0, stats), (passed, summary))

    def test_the_figures_carry_the_slope_only_when_judged(self):
        for seconds, memory, slope_kib, expected in ((60, "not judged", 4321.06, None),
                                                     (600, "within", 12.34, 12.3)):
            with self.subTest(seconds=seconds, memory=memory), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "soak.json")
                soak.write_json(path, seconds, memory, slope_kib, 0, clean_load())
                with open(path) as f:
                    entry, = json.load(f)["benchmarks"]
                self.assertEqual(entry.get("rss_slope_KiB_per_600s"), expected)
                self.assertEqual((entry["name"], entry["seconds"], entry["lost"], entry["fd_growth"]),
                                 ("memory_and_descriptors", seconds, 0, 0))


if __name__ == "__main__":
    unittest.main()
