#!/usr/bin/env python3
"""E-value calibration: unrelated random pairs, counts of chance alignments against their promise.

Generates N pairs of unrelated uniform random sequences (fixed seeds), runs drav on each (both
strands) with and without the options to compare, and prints, per threshold E, the alignments
found with an E-value at most E against the expected count (2 x E per pair: one search per
strand) with a 95 % Poisson interval of the expected count.

  bench/calibrate.py [--drav build/drav] [--pairs 20] [--length 2000000] [--jobs 2]
                     [--options "-g"] [--keep DIR]
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

THRESHOLDS = (10.0, 1.0, 0.1)


def write_random(path, name, length, seed):
    rng = random.Random(seed)
    seq = "".join(rng.choices("ACGT", k=length))
    with open(path, "w") as f:
        f.write(">%s\n" % name)
        for i in range(0, length, 80):
            f.write(seq[i:i + 80] + "\n")


def evalues(drav, options, a, b):
    # -d 2: tabular records, the E-value in column 11.
    cmd = [drav, "-d", "2"] + options + [a, b]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
                         text=True).stdout
    return [float(line.split("\t")[10]) for line in out.splitlines()
            if line and not line.startswith("#")]


def poisson_interval(mu):
    # Quantiles of Poisson(mu) by summing the mass: where 2.5 % and 97.5 % are passed.
    lo = hi = None
    p = math.exp(-mu)
    cum = 0.0
    k = 0
    while hi is None:
        cum += p
        if lo is None and cum >= 0.025:
            lo = k
        if cum >= 0.975:
            hi = k
        k += 1
        p *= mu / k
    return lo, hi


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--drav", default="build/drav")
    ap.add_argument("--pairs", type=int, default=20)
    ap.add_argument("--length", type=int, default=2000000)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--options", action="append", default=None,
                    help="options of a compared run (repeatable); the plain run always comes first")
    ap.add_argument("--keep", default=None, help="folder for the generated pairs")
    args = ap.parse_args()
    runs = [""] + (args.options if args.options else ["-g"])

    work = args.keep or tempfile.mkdtemp(prefix="drav-calib-")
    os.makedirs(work, exist_ok=True)
    pairs = []
    for p in range(args.pairs):
        a = os.path.join(work, "a%02d.fa" % p)
        b = os.path.join(work, "b%02d.fa" % p)
        if not os.path.exists(b):
            write_random(a, "a%02d" % p, args.length, 1000 + 2 * p)
            write_random(b, "b%02d" % p, args.length, 1001 + 2 * p)
        pairs.append((a, b))

    print("%d unrelated pairs of 2 x %d bp, both strands" % (args.pairs, args.length))
    print("%-12s %8s %10s %14s %8s" % ("options", "E <=", "expected", "95% interval", "found"))
    for opts in runs:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            found = list(pool.map(lambda ab: evalues(args.drav, opts.split(), *ab), pairs))
        for t in THRESHOLDS:
            expected = 2.0 * t * args.pairs
            lo, hi = poisson_interval(expected)
            n = sum(1 for es in found for e in es if e <= t)
            print("%-12s %8g %10g %7d-%-6d %8d  (x%.2f)" %
                  (opts or "(default)", t, expected, lo, hi, n, n / expected))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
