#!/usr/bin/env python3
"""E-value calibration: chance alignments between unrelated sequences, found against promised.

Generates unrelated pairs (fixed seeds) in four sets: uniform random, random at 35 % and at
65 % GC, and dinucleotide-shuffled windows of two real genomes; runs drav (default and -g) and
the peers on each pair (both strands, each tool's own E-values) and prints, per set and E-value
threshold t, found / expected chance alignments.

Expected counts come from the score thresholds: scores are integers, so "E <= t" is the cut
"score >= s_t", s_t the lowest score whose E-value is at most t, and the expected count is the
E-value of s_t (at most t). drav's E-value counts one strand's search (two per pair); LAST's
and blastn's count the whole search of both strands. drav's E-value function comes from the
run's report (Lambda, K, length correction); the peers' from a fit of log E against the score
over the pair's alignments.

  bench/calibrate.py [--drav build/drav] [--sets uniform:20,gc35:10,gc65:10,shuffled:10]
                     [--length 2000000] [--jobs 4] [--runs drav,drav-g,last,last-near,blastn]
                     [--real A.fa.gz B.fa.gz] [--work DIR] [--markdown]

Peers missing from PATH are skipped (Debian: apt-get install last-align ncbi-blast+). The pairs
are kept in --work and reused. The -g runs share a cache folder inside --work.
"""
import argparse
import gzip
import math
import os
import random
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
THRESHOLDS = (10.0, 1.0, 0.1)
DEFAULT_REAL = [os.path.join(HERE, "..", "..", "shared", "data", n)
                for n in ("kleb_hs11286.fa.gz", "kleb_mgh78578.fa.gz")]
RUN_NAMES = {"drav": "drav default", "drav-g": "drav -g", "last": "LAST default",
             "last-near": "LAST -uNEAR", "blastn": "blastn"}


def write_fasta(path, name, seq):
    with open(path + ".tmp", "w") as f:
        f.write(">%s\n" % name)
        for i in range(0, len(seq), 80):
            f.write(seq[i:i + 80] + "\n")
    os.replace(path + ".tmp", path)


def random_seq(length, gc, seed):
    rng = random.Random(seed)
    w = [(1 - gc) / 2, gc / 2, gc / 2, (1 - gc) / 2]
    return "".join(rng.choices("ACGT", weights=w, k=length))


def read_fasta(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        return "".join(l.strip().upper() for l in f if not l.startswith(">"))


def dinucleotide_shuffle(seq, seed):
    """A uniformly drawn sequence with the same dinucleotide counts, first and last letter
    (Altschul and Erickson 1985, by a random Eulerian walk)."""
    rng = random.Random(seed)
    seq = "".join(c for c in seq if c in "ACGT")
    succ = {c: [] for c in "ACGT"}
    for a, b in zip(seq, seq[1:]):
        succ[a].append(b)
    last = seq[-1]
    # The last exits of the other letters must form a tree leading to the last letter.
    while True:
        for c in "ACGT":
            rng.shuffle(succ[c])
        exits = {c: succ[c][-1] for c in "ACGT" if c != last and succ[c]}
        ok = True
        for c in exits:
            seen, x = set(), c
            while x != last and ok:
                if x in seen or x not in exits:
                    ok = False
                seen.add(x)
                x = exits.get(x, last)
            if not ok:
                break
        if ok:
            break
    pos = {c: 0 for c in "ACGT"}
    out = [seq[0]]
    x = seq[0]
    for _ in range(len(seq) - 1):
        y = succ[x][pos[x]]
        pos[x] += 1
        out.append(y)
        x = y
    return "".join(out)


def make_pairs(work, sets, length, real):
    pairs = []  # (set, a, b)
    genomes = None
    for name, count in sets:
        for p in range(count):
            a = os.path.join(work, "%s_a%02d.fa" % (name, p))
            b = os.path.join(work, "%s_b%02d.fa" % (name, p))
            if not (os.path.exists(a) and os.path.exists(b)):
                if name == "shuffled":
                    if genomes is None:
                        genomes = [read_fasta(g) for g in real]
                    # Windows of the two genomes in turn, each shuffled with its own seed.
                    seqs = []
                    for k, g in enumerate(genomes):
                        starts = max(1, (len(g) - length) // length + 1)
                        s = ((p + k) % starts) * length
                        seqs.append(dinucleotide_shuffle(g[s:s + length], 5000 + 2 * p + k))
                else:
                    gc = {"uniform": 0.5, "gc35": 0.35, "gc65": 0.65}[name]
                    base = {"uniform": 1000, "gc35": 2000, "gc65": 3000}[name]
                    seqs = [random_seq(length, gc, base + 2 * p), random_seq(length, gc, base + 2 * p + 1)]
                write_fasta(a, "a%02d" % p, seqs[0])
                write_fasta(b, "b%02d" % p, seqs[1])
            pairs.append((name, a, b))
    return pairs


def fasta_length(path):
    with open(path) as f:
        return sum(len(l.strip()) for l in f if not l.startswith(">"))


def corrected_lengths(K, lam, slope, base, m, n):
    """The search space drav uses with a length correction (four -L values)."""
    if slope < 0 or (slope <= 0 and base <= 0):
        return m, n
    l = 0.0
    for _ in range(20):
        me, ne = max(1.0, m - l), max(1.0, n - l)
        s = math.log(K * me * ne) / lam
        l = max(0.0, slope * max(0.0, s) + base)
    return max(1.0, m - l), max(1.0, n - l)


def run_drav(drav, options, a, b, cache):
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    r = subprocess.run(["nice", drav, "-P", "1", "-d", "paf"] + options + [a, b], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True)
    scores = [int(re.search(r"\tAS:i:(-?\d+)", l).group(1)) for l in r.stdout.splitlines() if l]
    m = re.search(r"\n  -L ([^\s]+)\n", r.stderr)
    drift = start = 0.0
    if m and m.group(1).count(",") in (3, 5):
        values = [float(x) for x in m.group(1).split(",")]
        lam, K, slope, base = values[:4]
        if len(values) == 6:
            drift, start = values[4:]
    else:
        lam = float(re.search(r"\n  lambda = (\S+)", r.stderr).group(1))
        K = float(re.search(r"\n  K      = (\S+)", r.stderr).group(1))
        slope = base = -1.0
    me, ne = corrected_lengths(K, lam, slope, base, fasta_length(a), fasta_length(b))
    # E(S) = exp(c - lam S) per strand, falling faster by the drift from start on; two strands
    # searched.
    return scores, (math.log(K * me * ne), lam, drift, start), 2


def fit_log_e(points):
    """Least squares of ln E = c - lam S over (score, E) points."""
    pts = [(s, math.log(e)) for s, e in points if e > 0]
    n = len(pts)
    mx = sum(s for s, _ in pts) / n
    my = sum(y for _, y in pts) / n
    sxx = sum((s - mx) ** 2 for s, _ in pts)
    sxy = sum((s - mx) * (y - my) for s, y in pts)
    lam = -sxy / sxx
    return my + lam * mx, lam


def run_last(a, b, work, near):
    tag = os.path.join(work, os.path.basename(a)[:-3] + ("_near" if near else "_def"))
    if not os.path.exists(tag + ".prj"):
        subprocess.run(["nice", "lastdb"] + (["-uNEAR"] if near else []) + ["-R01", tag, a], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # -D 1000: down to about 2000 chance alignments per pair, well past E = 10.
    out = subprocess.run(["nice", "lastal", "-D1000", "-P1", tag, b], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, check=True).stdout
    pts = [(int(m.group(1)), float(m.group(2)))
           for m in re.finditer(r"^a score=(\d+) EG2=\S+ E=(\S+)", out, re.M)]
    c, lam = fit_log_e(pts)
    return [s for s, _ in pts], (c, lam, 0.0, 0.0), 1


def run_blastn(a, b):
    out = subprocess.run(["nice", "blastn", "-task", "blastn", "-query", b, "-subject", a, "-evalue", "1000",
                          "-outfmt", "6 score evalue", "-num_threads", "1"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, check=True).stdout
    pts = [(int(l.split()[0]), float(l.split()[1])) for l in out.splitlines() if l]
    c, lam = fit_log_e(pts)
    return [s for s, _ in pts], (c, lam, 0.0, 0.0), 1


def log_evalue(law, s):
    """ln E of score s: c - lam s, less drift (s - start) beyond start."""
    c, lam, drift, start = law
    return c - lam * s - (drift * (s - start) if s > start else 0.0)


def threshold_score(law, t):
    """Lowest integer score whose E-value is at most t."""
    s = math.ceil((law[0] - math.log(t)) / law[1] - 1e-9)
    while log_evalue(law, s - 1) <= math.log(t):
        s -= 1
    while log_evalue(law, s) > math.log(t):
        s += 1
    return s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--drav", default=os.path.join(HERE, "..", "build", "drav"))
    ap.add_argument("--sets", default="uniform:20,gc35:10,gc65:10,shuffled:10")
    ap.add_argument("--length", type=int, default=2000000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--runs", default="drav,drav-g,last,last-near,blastn")
    ap.add_argument("--real", nargs=2, default=DEFAULT_REAL, help="genomes to shuffle (FASTA, .gz)")
    ap.add_argument("--work", default="/tmp/drav-calibrate")
    ap.add_argument("--markdown", action="store_true", help="one table for the README")
    args = ap.parse_args()

    sets = [(s.split(":")[0], int(s.split(":")[1])) for s in args.sets.split(",")]
    runs = args.runs.split(",")
    missing = [r for r in runs if r.startswith("last") and not shutil.which("lastal")] + \
              [r for r in runs if r == "blastn" and not shutil.which("blastn")]
    runs = [r for r in runs if r not in missing]
    if missing:
        print("skipped (not installed): %s" % ", ".join(missing), file=sys.stderr)
    os.makedirs(args.work, exist_ok=True)
    cache = os.path.join(args.work, "cache")
    drav = os.path.abspath(args.drav)
    pairs = make_pairs(args.work, sets, args.length, args.real)

    def one(task):
        run, (_, a, b) = task
        if run == "drav":
            return run_drav(drav, [], a, b, cache)
        if run == "drav-g":
            return run_drav(drav, ["-g"], a, b, cache)
        if run.startswith("last"):
            return run_last(a, b, args.work, run == "last-near")
        return run_blastn(a, b)

    # One -g run per set first: the others then find its composition's fit in the cache.
    if "drav-g" in runs:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            list(pool.map(one, [("drav-g", next(p for p in pairs if p[0] == name)) for name, _ in sets]))
    tasks = [(r, p) for p in pairs for r in runs]
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = dict(zip(((r, p[1]) for r, p in tasks), pool.map(one, tasks)))

    table = {}  # (set, t, run) -> (found, expected)
    for name, _ in sets:
        for t in THRESHOLDS:
            for r in runs:
                found = expected = 0.0
                for p in pairs:
                    if p[0] != name:
                        continue
                    scores, law, searches = results[(r, p[1])]
                    s = threshold_score(law, t)
                    found += sum(1 for x in scores if x >= s)
                    expected += searches * math.exp(log_evalue(law, s))
                table[(name, t, r)] = (found, expected)

    label = {"uniform": "uniform", "gc35": "35 % GC", "gc65": "65 % GC", "shuffled": "shuffled real"}
    if args.markdown:
        print("| pairs | E <= | " + " | ".join(RUN_NAMES[r] for r in runs) + " |")
        print("|---|---|" + "---|" * len(runs))
    for name, count in sets:
        if not args.markdown:
            print("\n%s: %d pairs of 2 x %d bp, both strands; found / expected (found, expected)" %
                  (label[name], count, args.length))
            print("%-6s " % "E <=" + " ".join("%-22s" % RUN_NAMES[r] for r in runs))
        for t in THRESHOLDS:
            cells = []
            for r in runs:
                found, expected = table[(name, t, r)]
                cells.append("%.2f (%d, %.1f)" % (found / expected, found, expected))
            if args.markdown:
                print("| %s, %d | %g | %s |" % (label[name], count, t, " | ".join(cells)))
            else:
                print("%-6g " % t + " ".join("%-22s" % c for c in cells))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
