#!/usr/bin/env python3
"""What `make build`, `make bench-build` and `make test-thread-ci` run, read
with `make -n` (nothing runs), and the stages of .ci/run that call them: the
default build and bench-build build the benchmark programs (no test needs
them, so only a build notices one that stops building), CI builds them, and
the thread-checked stage runs the blocking-move table as its cross."""

import os
import re
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# Settings a calling make or .ci/run hands down (BUILD_TARGETS=all among
# them), which would hide the Makefile's own defaults.
HANDED_DOWN = ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "BUILD_TARGETS", "BUILD", "JOBS",
               "ROBOT_BLOCKING_TABLE")


def dry_run(target):
    """The commands `make -n target` prints, joined at their continued lines."""
    env = {k: v for k, v in os.environ.items() if k not in HANDED_DOWN}
    out = subprocess.run(["make", "-n", "--no-print-directory", "-C", SOURCE, target], env=env, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=60).stdout
    return out.replace("\\\n", " ")


def build_targets(commands, build="build"):
    """The targets of each `cmake --build <build>` among commands."""
    return [m.group(1).split() for m in
            re.finditer(r"cmake --build %s\s.*?--target ([^\n;&|]+)" % re.escape(build), commands)]


def ci_stages():
    """The command of each stage of .ci/run, in order, as written."""
    with open(os.path.join(SOURCE, ".ci", "run")) as f:
        text = f.read()
    return re.findall(r'^stage "[^"]*" (.*)$', text, re.M)


class MakeTargetsTest(unittest.TestCase):
    def test_the_default_build_builds_every_program_and_the_benchmarks(self):
        self.assertEqual(build_targets(dry_run("build")), [["all", "benchmarks"]])

    def test_bench_build_builds_the_benchmarks(self):
        self.assertEqual(build_targets(dry_run("bench-build")), [["benchmarks"]])

    def test_ci_builds_the_benchmarks_and_runs_the_thread_stage(self):
        # A stage's make, or the build it starts beside its tests.
        stages = ci_stages()
        self.assertTrue(any(re.search(r"\bbench-build\b", s) for s in stages), stages)
        self.assertIn("make test-thread-ci", stages)

    def test_the_thread_stage_runs_the_blocking_table_as_its_cross(self):
        commands = dry_run("test-thread-ci")
        runs = [line for line in commands.splitlines() if re.search(r"\bctest\b", line) and "-N" not in line]
        self.assertEqual(len(runs), 1, commands)
        self.assertRegex(runs[0], r"\bROBOT_BLOCKING_TABLE=cross\b.*\bctest\b")


if __name__ == "__main__":
    unittest.main()
