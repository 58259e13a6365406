#!/usr/bin/env python3
"""First files of many records: whole runs whose first (or both) files are cut into records,
wall and CPU per row with the ratio to the one-record row.

  bench/records.py [--drav BINARY] [--vs BINARY] [--rows LIST] [--work DIR] [--generate-only]

Rows (default all):
  1, 10, 100, 1000, 10000  one 2 Mbp sequence (bench/planted.py's a.fa) cut into that many records
                           against a 2 Mbp second file (b.fa, with copies of pieces of a.fa)
  draft                    Klebsiella MGH 78578 cut into contigs of 500 bp to 200 kb (log-uniform)
                           against the HS11286 reference
  both1, both              67 kb against 22.5 Mbp: one record each, then 300 against 100,000
With --vs, the second binary runs each row too and its figures and the ratio of CPU follow.
The inputs are written once into --work (default /tmp/drav-records) and kept.
"""
import argparse
import gzip
import math
import os
import random
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.environ.get("DRAV_DATA", os.path.join(ROOT, "..", "shared", "data"))


def write_records(path, name, seqs):
    with open(path, "w") as f:
        for i, s in enumerate(seqs):
            f.write(">%s_%d\n" % (name, i + 1))
            for j in range(0, len(s), 80):
                f.write(s[j:j + 80] + "\n")


def read_fasta(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        return "".join(l.strip() for l in f if not l.startswith(">"))


def cut_even(seq, n):
    step = len(seq) // n
    return [seq[i * step:(i + 1) * step if i < n - 1 else len(seq)] for i in range(n)]


def cut_draft(seq, rng):
    out, at = [], 0
    while at < len(seq):
        n = int(math.exp(rng.uniform(math.log(500), math.log(200_000))))
        out.append(seq[at:at + n])
        at += n
    return out


def generate(work, rows):
    os.makedirs(work, exist_ok=True)
    files = {}
    pair = os.path.join(work, "pair")
    if not os.path.exists(os.path.join(pair, "b.fa")):
        subprocess.run([sys.executable, os.path.join(HERE, "planted.py"), pair, "--len-a", "2000000",
                        "--len-b", "2000000", "--copies", "600"], check=True)
    a = None
    for r in rows:
        if r.isdigit():
            path = os.path.join(work, "a%s.fa" % r)
            if not os.path.exists(path):
                a = a or read_fasta(os.path.join(pair, "a.fa"))
                write_records(path, "a", cut_even(a, int(r)))
            files[r] = (path, os.path.join(pair, "b.fa"))
        elif r == "draft":
            path = os.path.join(work, "draft.fa")
            ref = os.path.join(work, "kleb_hs11286.fa")
            if not os.path.exists(path):
                write_records(path, "contig", cut_draft(read_fasta(os.path.join(DATA, "kleb_mgh78578.fa.gz")),
                                                        random.Random(7)))
                write_records(ref, "hs11286", [read_fasta(os.path.join(DATA, "kleb_hs11286.fa.gz"))])
            files[r] = (path, ref)
        elif r in ("both1", "both"):
            paths = [os.path.join(work, "%s_%s.fa" % (r, x)) for x in "ab"]
            if not os.path.exists(paths[1]):
                rng = random.Random(11)
                first = "".join(rng.choices("ACGT", k=67_000))
                second = list(rng.choices("ACGT", k=22_500_000))
                for k in range(60):  # copies of pieces of the first file, 5% substitutions
                    a0 = rng.randrange(0, len(first) - 1000)
                    piece = [c if rng.random() > 0.05 else rng.choice("ACGT") for c in first[a0:a0 + 1000]]
                    b0 = k * 370_000 + rng.randrange(0, 300_000)
                    second[b0:b0 + 1000] = piece
                second = "".join(second)
                n1, n2 = (1, 1) if r == "both1" else (300, 100_000)
                write_records(paths[0], "q", cut_even(first, n1))
                write_records(paths[1], "t", cut_even(second, n2))
            files[r] = tuple(paths)
    return files


def timed(cmd, out, timeout):
    """Wall and CPU seconds of one run; None when it did not finish within timeout."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    with open(out, "wb") as o:
        try:
            subprocess.run(cmd, stdout=o, stderr=subprocess.DEVNULL, check=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def alignments(path):
    with open(path) as f:
        return sum(1 for l in f if l.strip() and not l.startswith("#"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--drav", default=os.path.join(ROOT, "build", "drav"))
    ap.add_argument("--vs")
    ap.add_argument("--rows", default="1,10,100,1000,10000,draft,both1,both")
    ap.add_argument("--work", default="/tmp/drav-records")
    ap.add_argument("--timeout", type=float, default=900, help="seconds per run")
    ap.add_argument("--generate-only", action="store_true")
    args = ap.parse_args()
    rows = args.rows.split(",")
    files = generate(args.work, rows)
    if args.generate_only:
        for r in rows:
            print(r, *files[r])
        return
    head = "%-8s %9s %9s %7s %7s %6s" % ("row", "wall s", "CPU s", "wall x", "CPU x", "alns")
    if args.vs:
        head += "   %9s %9s %6s %9s" % ("vs wall", "vs CPU", "alns", "CPU/vs")
    print(head)
    base = {}
    for r in rows:
        a, b = files[r]
        out = os.path.join(args.work, "out_%s.d3" % r)
        t = timed([args.drav, "-d", "3", a, b], out, args.timeout)
        if t is None:
            print("%-8s did not finish in %g s" % (r, args.timeout), flush=True)
            continue
        wall, cpu = t
        ref = base.setdefault("both1" if r.startswith("both") else "draft" if r == "draft" else "1", (wall, cpu))
        line = "%-8s %9.2f %9.2f %7.2f %7.2f %6d" % (r, wall, cpu, wall / ref[0], cpu / ref[1], alignments(out))
        if args.vs:
            vout = out + ".vs"
            v = timed([args.vs, "-d", "3", a, b], vout, args.timeout)
            if v is None:
                line += "   did not finish in %g s" % args.timeout
            else:
                same = open(out, "rb").read() == open(vout, "rb").read()
                line += "   %9.2f %9.2f %6d %9.2f%s" % (v[0], v[1], alignments(vout), cpu / v[1],
                                                       "" if same else "  OUTPUTS DIFFER")
        print(line, flush=True)


if __name__ == "__main__":
    main()
