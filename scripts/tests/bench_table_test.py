#!/usr/bin/env python3
"""The benchmark table: figures read from a small run folder and set against
targets, and the committed list of targets naming benchmarks that exist."""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import bench_table  # noqa: E402

# One run's output: two programs, one with a failed benchmark and repeats.
RUN = {
    "bench_alpha": {"benchmarks": [
        {"name": "BM_Fast", "run_name": "BM_Fast", "run_type": "iteration", "real_time": 700.0,
         "time_unit": "ns", "p99_us": 0.9, "allocs": 0},
        {"name": "BM_Slow/iterations:100/real_time", "run_name": "BM_Slow/iterations:100/real_time",
         "run_type": "iteration", "real_time": 2.0, "time_unit": "us", "p99_us": 1500.0},
        {"name": "BM_Step/1", "run_name": "BM_Step/1", "run_type": "iteration", "real_time": 1,
         "time_unit": "ns", "p99_us": 4.0},
        {"name": "BM_Step/2", "run_name": "BM_Step/2", "run_type": "iteration", "real_time": 1,
         "time_unit": "ns", "p99_us": 12.0},
        {"name": "BM_Rate", "run_name": "BM_Rate", "run_type": "iteration", "real_time": 1,
         "time_unit": "ns", "calls_per_s": 90.0, "bare_per_s": 100.0},
        {"name": "BM_Broken", "run_name": "BM_Broken", "run_type": "iteration", "error_occurred": True,
         "error_message": "port in use"},
    ]},
    # Three rounds, listed out of their order, with the aggregates Google
    # Benchmark adds; a step and its floor timed in the same rounds; a
    # benchmark of which only the median came.
    "beta": {"benchmarks": [
        {"name": "BM_Rep/repeats:3", "run_name": "BM_Rep/repeats:3", "run_type": "iteration",
         "repetition_index": 2, "real_time": 50.0, "time_unit": "ms", "p99_us": 9.0},
        {"name": "BM_Rep/repeats:3", "run_name": "BM_Rep/repeats:3", "run_type": "iteration",
         "repetition_index": 0, "real_time": 30.0, "time_unit": "ms", "p99_us": 1.0},
        {"name": "BM_Rep/repeats:3", "run_name": "BM_Rep/repeats:3", "run_type": "iteration",
         "repetition_index": 1, "real_time": 40.0, "time_unit": "ms", "p99_us": 3.0},
        {"name": "BM_Rep/repeats:3_mean", "run_name": "BM_Rep/repeats:3", "run_type": "aggregate",
         "aggregate_name": "mean", "real_time": 40.0, "time_unit": "ms", "p99_us": 4.3},
        {"name": "BM_Rep/repeats:3_median", "run_name": "BM_Rep/repeats:3", "run_type": "aggregate",
         "aggregate_name": "median", "real_time": 40.0, "time_unit": "ms", "p99_us": 3.0},
    ] + [{"name": name, "run_name": name, "run_type": "iteration", "repetition_index": i, "real_time": 1,
          "time_unit": "ns", "p99_us": p99}
         for name, rounds in (("BM_Step", (10.0, 20.0, 30.0)), ("BM_Floor", (10.0, 40.0, 15.0)))
         for i, p99 in enumerate(rounds)] + [
        {"name": "BM_Agg_median", "run_name": "BM_Agg", "run_type": "aggregate", "aggregate_name": "median",
         "real_time": 2.0, "time_unit": "us", "p99_us": 7.0},
    ]},
}


class TableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for name, doc in RUN.items():
            with open(os.path.join(cls.tmp.name, name + ".json"), "w") as f:
                json.dump(doc, f)
        with open(os.path.join(cls.tmp.name, "gamma.json"), "w") as f:
            f.write("{ cut short")
        cls.programs = bench_table.load_runs(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def verdict(self, line):
        t = bench_table.parse_targets(line + " | 1 | a figure")[0]
        return bench_table.evaluate(t, self.programs)

    def test_figures_against_targets(self):
        cases = [
            # a time converted to the target's unit, either way
            ("alpha:BM_Fast | real_time | < 1 us", "0.70", "met"),
            ("alpha:BM_Fast | p99_us | < 800 ns", "1.12", "NOT met"),
            ("alpha:BM_Slow | p99_us | < 1 ms", "1.50", "NOT met"),
            # a bound from below, and a figure that must be zero
            ("alpha:BM_Rate | calls_per_s | >= 100", "0.90", "NOT met"),
            ("alpha:BM_Fast | allocs | = 0", "-", "met"),
            # ratios: within one benchmark, and of two benchmarks' times in different units
            ("alpha:BM_Rate | calls_per_s / bare_per_s | >= 0.9", "1.00", "met"),
            ("alpha:BM_Slow | real_time / BM_Fast real_time | <= 3", "0.95", "met"),
            # several matches: the worst stands for the figure
            ("alpha:BM_Step/* | p99_us | < 10 us", "1.20", "NOT met"),
            ("alpha:BM_Step/* | p99_us | > 3 us", "1.33", "met"),
            # of the rounds the median, a ratio taken within each round:
            # 1.0, 0.5 and 2.0 (the medians' ratio would be 1.33)
            ("beta:BM_Rep | p99_us | < 5 us", "0.60", "met"),
            ("beta:BM_Rep | real_time | - ", "-", "reported"),
            ("beta:BM_Step | p99_us / BM_Floor p99_us | <= 1.2", "0.83", "met"),
            ("beta:BM_Agg | p99_us | < 5 us", "1.40", "NOT met"),
        ]
        for line, ratio, verdict in cases:
            with self.subTest(line=line):
                got = self.verdict(line)
                self.assertEqual((ratio, verdict), got[1:], got)

    def test_rounds_show_their_spread(self):
        self.assertEqual("3 us (1 to 9, 3 rounds)", self.verdict("beta:BM_Rep | p99_us | < 5 us")[0])
        self.assertEqual("40 ms (30 to 50, 3 rounds)", self.verdict("beta:BM_Rep | real_time | -")[0])
        self.assertEqual("1 (0.5 to 2, 3 rounds)", self.verdict("beta:BM_Step | p99_us / BM_Floor p99_us | -")[0])
        self.assertEqual("7 us", self.verdict("beta:BM_Agg | p99_us | -")[0])

    def test_a_figure_without_output_is_not_measured(self):
        cases = [
            ("- | p99_us | < 1 us", "no benchmark yet"),
            ("delta:BM_Fast | p99_us | < 1 us", "delta did not run"),
            ("gamma:BM_Fast | p99_us | < 1 us", "unreadable output"),
            ("alpha:BM_Missing | p99_us | < 1 us", "BM_Missing not in the output"),
            ("alpha:BM_Fast | p50_us | < 1 us", "BM_Fast has no p50_us"),
            ("alpha:BM_Broken | p99_us | < 1 us", "port in use"),
            ("alpha:BM_None/* | p99_us | < 1 us", "no BM_None/* in the output"),
            ("alpha:BM_Rate | calls_per_s | < 1 ms", "not a time"),
        ]
        for line, reason in cases:
            with self.subTest(line=line):
                shown, ratio, verdict = self.verdict(line)
                self.assertTrue(verdict.startswith("not measured"), verdict)
                self.assertIn(reason, verdict)

    def test_every_target_is_a_row_of_the_table(self):
        text = "\n".join(["# a comment", "alpha:BM_Fast | real_time | < 1 us | 3 | fast",
                          "- | p99_ms | < 8 ms | 101 | not built", ""])
        out = bench_table.table(bench_table.parse_targets(text), self.programs, 4)
        self.assertIn("4 cores", out)
        rows = [r for r in out.splitlines() if r.startswith("| ") and not r.startswith("| Figure")]
        self.assertEqual(2, len(rows))
        self.assertIn("| fast | 3 | alpha:BM_Fast real_time | 700 ns | < 1 us | 0.70 | met |", rows[0])
        self.assertIn("not measured", rows[1])

    def test_bad_lines_are_refused_with_their_number(self):
        for text in ("a:b | p99_us | < 1 us | 3", "a:b | p99_us | under 1 us | 3 | x", "ab | p99_us | - | 3 | x"):
            with self.subTest(text=text):
                with self.assertRaisesRegex(ValueError, "line 2"):
                    bench_table.parse_targets("# head\n" + text)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


class CommittedTargetsTest(unittest.TestCase):
    """A misspelt name would show as not measured for good: every program
    and benchmark of the list must exist in the tree."""

    def test_targets_name_existing_benchmarks(self):
        with open(os.path.join(SOURCE, "bench", "targets.txt")) as f:
            targets = bench_table.parse_targets(f.read())
        sources = glob.glob(os.path.join(SOURCE, "bench", "**", "*.cpp"), recursive=True) + \
            glob.glob(os.path.join(SOURCE, "bench", "*.py"))
        text = "".join(read(p) for p in sources)
        cmake = "".join(read(p) for p in glob.glob(os.path.join(SOURCE, "*", "CMakeLists.txt")))
        for t in targets:
            self.assertTrue(re.fullmatch(r"\d+", t.issue), "line %d: issue %r" % (t.line_no, t.issue))
            if t.program is None or t.program == "soak":
                continue
            with self.subTest(line=t.line_no):
                known = os.path.exists(os.path.join(SOURCE, "bench", t.program + ".cpp")) or \
                    os.path.exists(os.path.join(SOURCE, "bench", t.program + ".py")) or \
                    "bench_" + t.program + " " in cmake
                self.assertTrue(known, "line %d: no benchmark program %s" % (t.line_no, t.program))
                base = t.benchmark.split("/")[0].rstrip("*")
                self.assertIn(base, text, "line %d: no benchmark %s" % (t.line_no, base))


class MakeTargetsTest(unittest.TestCase):
    """The lines `make soak` and `make bench` run, as make prints them: a
    soak's figures stay for the table of a later `make bench`, and
    SOAK_SEED reaches the soak."""

    def make_lines(self, build, *args):
        env = dict(os.environ)
        for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "SOAK_SEED", "SOAK_OUT", "BENCH_OUT"):
            env.pop(name, None)
        out = subprocess.run(["make", "--no-print-directory", "-n", "BUILD=" + build] + list(args), cwd=SOURCE,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=True)
        # A recipe line continued with a backslash is one command.
        return out.stdout.decode().replace("\\\n", " ").splitlines()

    def soak_line(self, build, *args):
        found = [line for line in self.make_lines(build, "soak", *args) if "bench/soak.py" in line]
        self.assertEqual(1, len(found), found)
        return found[0].split()

    def test_soak_seed_reaches_the_soak(self):
        with tempfile.TemporaryDirectory() as build:
            words = self.soak_line(build, "SOAK_SEED=1234")
            self.assertEqual("1234", words[words.index("--seed") + 1])
            self.assertNotIn("--seed", self.soak_line(build))

    def test_bench_keeps_the_soak_figures_for_its_table(self):
        with tempfile.TemporaryDirectory() as build:
            words = self.soak_line(build)
            soak_json = words[words.index("--json") + 1]
            os.makedirs(os.path.dirname(soak_json), exist_ok=True)
            with open(soak_json, "w") as f:
                json.dump({"benchmarks": [{"name": "memory_and_descriptors", "run_type": "iteration",
                                           "rss_slope_KiB_per_600s": 12.5, "fd_growth": 0, "lost": 0}]}, f)
            # What `make bench` does around its benchmarks: the folder it
            # clears first and the table it writes last.
            bench = self.make_lines(build, "bench")
            steps = [line for line in bench if line.startswith("rm -rf ") or "scripts/bench_table.py" in line]
            self.assertEqual(2, len(steps), bench)
            subprocess.run(["bash", "-c", steps[0]], cwd=SOURCE, check=True)
            # One benchmark's output in the folder it cleared: the table
            # reads both folders.
            bench_out = steps[0].split()[2]
            with open(os.path.join(bench_out, "motion_lateness.json"), "w") as f:
                json.dump({"benchmarks": []}, f)
            subprocess.run(["bash", "-c", steps[1]], cwd=SOURCE, check=True, stdout=subprocess.DEVNULL)
            table = read(os.path.join(build, "bench_table.md"))
            lateness = [r for r in table.splitlines() if "| motion_lateness:" in r]
            self.assertTrue(lateness, table)
            self.assertNotIn("did not run", lateness[0])
            rows = [r for r in table.splitlines() if "soak:memory_and_descriptors" in r]
            self.assertEqual(3, len(rows), table)
            for row in rows:
                self.assertIn("| met |", row)
            self.assertIn("12.50", rows[0])


if __name__ == "__main__":
    unittest.main()
