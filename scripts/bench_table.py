#!/usr/bin/env python3
"""One Markdown table of every benchmark figure against its target.

Reads the list of targets (bench/targets.txt, its header says the form) and
the figures of one `make bench` run: a folder of JSON files, one a program,
named after the program (a leading "bench_" dropped), in the form Google
Benchmark writes with --benchmark_out_format=json; the Python benchmarks
write the same form. --results names such a folder and may be given more
than once: `make soak` keeps its figures in a folder of its own, which a
later `make bench` does not clear. A benchmark run in several rounds is judged on the
median of its rounds, a ratio of two figures being taken within each round,
and the table shows the spread of the rounds beside it. Writes the table with the machine's core count to
standard output and, with --out, to a file. A figure without its program's
file, its benchmark or its statistic is shown as not measured, never left
out. The exit code is 0 whether or not the targets are met: the table is
the result.
"""

import argparse
import fnmatch
import json
import os
import re
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "µs": 1e-6, "ms": 1e-3, "s": 1.0}
# Run options Google Benchmark appends to a benchmark's name.
RUN_OPTION = re.compile(r"/(iterations|repeats|min_time|min_warmup_time|threads):[^/]*|/(real_time|manual_time)")
TARGET = re.compile(r"^(<=|>=|<|>|=)\s*([-+0-9.eE]+)\s*(\S*)$")


class Target:
    def __init__(self, line_no, program, benchmark, statistic, target, issue, figure):
        self.line_no = line_no
        self.program = program
        self.benchmark = benchmark
        self.statistic = statistic
        self.target = target
        self.issue = issue
        self.figure = figure


def parse_targets(text):
    """The target lines of the list; raises ValueError naming a bad line."""
    out = []
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        cols = [c.strip() for c in line.split("|")]
        if len(cols) != 5 or not all(cols[:2]) or not cols[2] or not cols[3]:
            raise ValueError("line %d: want 5 columns split at |: %r" % (n, raw))
        where, statistic, target, issue, figure = cols
        if where == "-":
            program, benchmark = None, None
        elif ":" in where:
            program, benchmark = where.split(":", 1)
        else:
            raise ValueError("line %d: want program:benchmark or -: %r" % (n, where))
        if target != "-" and not TARGET.match(target):
            raise ValueError("line %d: a target is like '< 10 us' or '>= 0.9': %r" % (n, target))
        out.append(Target(n, program, benchmark, statistic, target, issue, figure))
    return out


def plain_name(name):
    return RUN_OPTION.sub("", name)


def load_runs(folder):
    """{program: {benchmark: [run of each round]}} from the JSON files of
    folder. The rounds of a benchmark are its repeated runs (Google
    Benchmark's repetitions, or one entry a round in the scripts' output),
    in the order of their repetition index; a benchmark with no such run
    but a median aggregate has that one as its only round. A file that
    cannot be read maps to its error text."""
    programs = {}
    if not os.path.isdir(folder):
        return programs
    for fname in sorted(os.listdir(folder)):
        if not fname.endswith(".json"):
            continue
        program = fname[:-5]
        if program.startswith("bench_"):
            program = program[len("bench_"):]
        try:
            with open(os.path.join(folder, fname)) as f:
                doc = json.load(f)
        except (OSError, ValueError) as e:
            programs[program] = "unreadable output: %s" % e
            continue
        rounds, medians = {}, {}
        for run in doc.get("benchmarks", []):
            name = plain_name(run.get("run_name", run["name"]))
            if run.get("run_type") == "aggregate":
                if run.get("aggregate_name") == "median":
                    medians[name] = run
            else:
                rounds.setdefault(name, []).append(run)
        for name, run in medians.items():
            rounds.setdefault(name, [run])
        for runs in rounds.values():
            runs.sort(key=lambda r: r.get("repetition_index", 0))
        programs[program] = rounds
    return programs


def round_of(rounds, index):
    """{benchmark: run} of one round; a benchmark with fewer rounds gives
    its last."""
    return {name: runs[min(index, len(runs) - 1)] for name, runs in rounds.items()}


def median(values):
    ordered = sorted(values)
    mid = len(ordered) // 2
    return ordered[mid] if len(ordered) % 2 else (ordered[mid - 1] + ordered[mid]) / 2


def unit_of(statistic, run):
    """The time unit of a statistic in a run, or None for a plain number."""
    if statistic in ("real_time", "cpu_time"):
        return run.get("time_unit", "ns")
    # "lines_per_s" is a rate, not a time in seconds.
    m = re.search(r"(?<!_per)_(ns|us|ms|s)$", statistic)
    return m.group(1) if m else None


def value_of(runs, benchmark, statistic):
    """(value, unit) of one statistic in one round ({benchmark: run}), or
    raises LookupError with the reason."""
    if benchmark not in runs:
        raise LookupError("%s not in the output" % benchmark)
    run = runs[benchmark]
    if run.get("error_occurred"):
        raise LookupError("%s failed: %s" % (benchmark, run.get("error_message", "")))
    if statistic not in run:
        raise LookupError("%s has no %s" % (benchmark, statistic))
    return float(run[statistic]), unit_of(statistic, run)


def in_seconds(value, unit):
    return value * TIME_UNITS[unit] if unit in TIME_UNITS else value


def measure(target, runs):
    """(value, unit) of a target's figure for one matched benchmark."""
    parts = [p.strip() for p in target.statistic.split(" / ")]
    if len(parts) == 1:
        return value_of(runs, target.benchmark, parts[0])
    if len(parts) != 2:
        raise LookupError("statistic %r: at most one ratio" % target.statistic)
    num, nunit = value_of(runs, target.benchmark, parts[0])
    other = parts[1].split()
    bench, stat = (target.benchmark, other[0]) if len(other) == 1 else (other[0], other[1])
    den, dunit = value_of(runs, bench, stat)
    if den == 0:
        raise LookupError("%s %s is 0" % (bench, stat))
    # Two times of different units compare in one unit.
    if (nunit in TIME_UNITS) != (dunit in TIME_UNITS):
        raise LookupError("a time divided by a plain number")
    return in_seconds(num, nunit) / in_seconds(den, dunit), None


def compare(op, a, b):
    return {"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b, "=": a == b}[op]


def evaluate(target, programs):
    """(measured text, ratio text, verdict) of one target."""
    if target.program is None:
        return "not measured", "-", "not measured: no benchmark yet"
    runs = programs.get(target.program)
    if runs is None:
        return "not measured", "-", "not measured: %s did not run" % target.program
    if isinstance(runs, str):
        return "not measured", "-", "not measured: %s" % runs
    names = [n for n in runs if fnmatch.fnmatchcase(n, target.benchmark)] if "*" in target.benchmark \
        else [target.benchmark]
    if not names:
        return "not measured", "-", "not measured: no %s in the output" % target.benchmark
    m = TARGET.match(target.target) if target.target != "-" else None
    values = []
    for name in names:
        one = Target(target.line_no, target.program, name, target.statistic, target.target, target.issue,
                     target.figure)
        # Each round's figure, a ratio taken within its round; the median of
        # the rounds stands for the benchmark.
        try:
            per_round = [measure(one, round_of(runs, i)) for i in range(len(runs.get(name, [None])))]
        except LookupError as e:
            return "not measured", "-", "not measured: %s" % e
        unit = per_round[0][1]
        seconds = [in_seconds(v, unit) for v, _ in per_round]
        values.append((median([v for v, _ in per_round]), unit, name, min(seconds), max(seconds), len(per_round)))
    # Of several matches the worst stands for the figure.
    low_is_good = m is None or m.group(1) in ("<", "<=", "=")
    value, unit, name, low, high, count = (max if low_is_good else min)(values, key=lambda v: in_seconds(v[0], v[1]))
    shown = "%s%s" % (number(value), " " + unit if unit else "")
    if count > 1:
        scale = TIME_UNITS[unit] if unit in TIME_UNITS else 1.0
        shown += " (%s to %s, %d rounds)" % (number(low / scale), number(high / scale), count)
    if len(names) > 1:
        shown += " (%s)" % name.split("/", 1)[-1]
    if m is None:
        return shown, "-", "reported"
    op, limit, tunit = m.group(1), float(m.group(2)), m.group(3)
    if tunit in TIME_UNITS:
        if unit not in TIME_UNITS:
            return shown, "-", "not measured: %s is not a time" % target.statistic
        value = in_seconds(value, unit) / TIME_UNITS[tunit]
    ratio = "%.2f" % (value / limit) if limit != 0 else "-"
    return shown, ratio, "met" if compare(op, value, limit) else "NOT met"


def number(v):
    if v == int(v) and abs(v) < 1e9:
        return "%d" % v
    if abs(v) >= 100:
        return "%.0f" % v
    if abs(v) >= 1:
        return "%.2f" % v
    return "%.3g" % v


def table(targets, programs, cores, note=None):
    lines = ["Benchmark figures against their targets on this machine: %d cores." % cores]
    if note:
        lines.append(note)
    if hasattr(os, "getloadavg"):
        lines.append("Load average (1, 5, 15 min) when the table was written: %.2f %.2f %.2f." % os.getloadavg())
    lines.append("Ratio: the measured figure over the target (below 1 is better for an upper bound,"
                 " above 1 for a lower bound).")
    lines.append("A figure taken in several rounds is judged on their median, its spread (lowest to highest"
                 " round) beside it; a ratio is taken within each round.")
    lines.append("")
    lines.append("| Figure | Issue | Benchmark, statistic | Measured | Target | Ratio | Result |")
    lines.append("|---|---|---|---|---|---|---|")
    counts = {}
    for t in targets:
        shown, ratio, verdict = evaluate(t, programs)
        where = "-" if t.program is None else "%s:%s %s" % (t.program, t.benchmark, t.statistic)
        key = verdict.split(":")[0]
        counts[key] = counts.get(key, 0) + 1
        lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            t.figure, t.issue, where, shown, t.target, ratio, verdict))
    lines.append("")
    lines.append("; ".join("%s: %d" % (k, counts[k]) for k in ("met", "NOT met", "reported", "not measured")
                           if k in counts))
    lines.append("A target NOT met fails nothing: `make bench` ends with 0 whatever the verdicts; this table is"
                 " the result.")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True, action="append",
                        help="a folder of the run's JSON files; given again, one more (the soak's own)")
    parser.add_argument("--targets", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                          "bench", "targets.txt"))
    parser.add_argument("--out", help="also write the table to this file")
    parser.add_argument("--note", help="a line under the heading, e.g. the machine's load")
    args = parser.parse_args()
    with open(args.targets) as f:
        try:
            targets = parse_targets(f.read())
        except ValueError as e:
            sys.exit("%s: %s" % (args.targets, e))
    programs = {}
    for folder in args.results:
        programs.update(load_runs(folder))
    text = table(targets, programs, os.cpu_count() or 1, args.note)
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
