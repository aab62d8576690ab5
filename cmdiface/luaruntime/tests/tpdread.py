#!/usr/bin/env python3
"""Reads a recorded-trajectory file on its own and prints what it holds.

Output: the six header values, then the number of sample lines that hold
fifteen values, then the first sample's fifteen values (if any), one
comma-separated line each.
"""
import sys


def main(path):
    with open(path) as f:
        lines = f.read().split("\n")
    header = [int(v) for v in lines[0].split(",")]
    assert len(header) == 6, header
    samples = []
    for line in lines[1:]:
        fields = line.split(",")
        if len(fields) != 15:
            break
        values = [float(v) for v in fields[:12]] + [int(v) for v in fields[12:]]
        samples.append(values)
    print(",".join(str(v) for v in header))
    print(len(samples))
    if samples:
        print(",".join("%.4f" % v if isinstance(v, float) else str(v) for v in samples[0]))


if __name__ == "__main__":
    main(sys.argv[1])
