#!/usr/bin/env python3
"""The tail of the chance alignments that a -g run reports, by distance above its threshold.

  bench/chance_tail.py [--pairs 6] [--length 8000000] [--evalue 1000] [--jobs 1] [--drav BIN]
                       [--work DIR]

Runs `drav -g -E EVALUE -P 1 -d paf` on unrelated uniform random pairs (fixed seeds, kept in
--work and reused, with a cache of their own there) and prints, from the first reported score
on in steps of 5, the chance alignments at or above each score and the local slope of their
count (ln N(s) - ln N(s + 5)) / 5 beside the Lambda of the fit: a tail that steepens away from
the threshold shows as slopes that grow with the distance. A low threshold (large E-value) and
large pairs reach far above it: 6 pairs of 8 Mbp at E 1000 are about 12 minutes of processor
time.
"""
import argparse
import math
import os
import random
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def write_random(path, name, length, seed):
    if os.path.exists(path):
        return
    rng = random.Random(seed)
    seq = "".join(rng.choices("ACGT", k=length))
    with open(path + ".tmp", "w") as f:
        f.write(">%s\n" % name)
        for i in range(0, length, 80):
            f.write(seq[i:i + 80] + "\n")
    os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--pairs", type=int, default=6)
    ap.add_argument("--length", type=int, default=8_000_000)
    ap.add_argument("--evalue", default="1000")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--drav", default=os.path.join(HERE, "..", "build", "drav"))
    ap.add_argument("--work", default="/tmp/drav-chance-tail")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    drav = os.path.abspath(args.drav)
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(args.work, "cache"))

    def one(p):
        a = os.path.join(args.work, "a%02d_%d.fa" % (p, args.length))
        b = os.path.join(args.work, "b%02d_%d.fa" % (p, args.length))
        write_random(a, "a%02d" % p, args.length, 7000 + 2 * p)
        write_random(b, "b%02d" % p, args.length, 7001 + 2 * p)
        r = subprocess.run([drav, "-g", "-E", args.evalue, "-P", "1", "-d", "paf", a, b], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True)
        scores = [int(re.search(r"\tAS:i:(-?\d+)", l).group(1)) for l in r.stdout.splitlines() if l]
        lam = float(re.search(r"\n  -L ([^,\s]+),", r.stderr).group(1))
        drift = re.search(r"ln K (\S+) per score unit", r.stderr).group(1)
        return scores, lam, drift

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(one, range(args.pairs)))
    scores = sorted(s for r in results for s in r[0])
    lam, drift = results[0][1], results[0][2]
    first = scores[0]
    print("%d pairs of 2 x %d bp, -E %s, both strands: %d chance alignments from score %d" %
          (args.pairs, args.length, args.evalue, len(scores), first))
    print("fitted Lambda %.4f, ln K %s per score unit of the threshold" % (lam, drift))
    print("%6s %6s %8s %8s" % ("score", "above", "count", "slope"))
    s = first
    while True:
        n = sum(1 for x in scores if x >= s)
        n5 = sum(1 for x in scores if x >= s + 5)
        if n == 0:
            break
        slope = "%.4f" % (math.log(n / n5) / 5) if n5 > 0 else "-"
        print("%6d %6d %8d %8s" % (s, s - first, n, slope))
        s += 5


if __name__ == "__main__":
    main()
