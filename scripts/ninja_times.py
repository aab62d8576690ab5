#!/usr/bin/env python3
"""Compile and link time of a build folder by target, from its .ninja_log.

    scripts/ninja_times.py BUILD [BUILD...] [--top N]

For each folder: the seconds its steps took (each step's own time, the sum
over the steps that ran in parallel), split into the libraries' and
programs' compiles, the test programs' compiles, the precompiled header and
the links, then the N targets that took longest. Only the last build of each
output counts (ninja appends a line per build)."""
import argparse
import os
import re
import sys

OBJECT_DIR = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")


def read_log(path):
    steps = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            steps[output] = (end - start) / 1000.0
    return steps


def classify(output):
    """(target, kind) of one ninja output."""
    m = OBJECT_DIR.search(output)
    if m:
        target = m.group(1)
        if output.endswith(".gch") or "cmake_pch" in output:
            return target, "precompiled header"
        if re.search(r"_(port)?tests$", target):
            return target, "test compile"
        return target, "compile"
    return os.path.basename(output), "link"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--top", type=int, default=12)
    args = ap.parse_args()
    for build in args.builds:
        log = os.path.join(build, ".ninja_log")
        if not os.path.exists(log):
            print(f"{build}: no .ninja_log")
            continue
        steps = read_log(log)
        kinds, targets, counts = {}, {}, {}
        for output, secs in steps.items():
            target, kind = classify(output)
            kinds[kind] = kinds.get(kind, 0.0) + secs
            counts[kind] = counts.get(kind, 0) + 1
            targets[target] = targets.get(target, 0.0) + secs
        total = sum(kinds.values())
        print(f"{build}: {len(steps)} steps, {total:.0f} s of steps")
        for kind in ("compile", "test compile", "precompiled header", "link"):
            if kind in kinds:
                print(f"  {kind:<20} {kinds[kind]:8.0f} s  {counts[kind]:4d} steps")
        print(f"  longest targets (compile and link, s):")
        for target, secs in sorted(targets.items(), key=lambda t: -t[1])[: args.top]:
            print(f"    {secs:8.1f}  {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
