#!/usr/bin/env python3
"""Recall and CPU of drav and its peers on planted pairs, side by side in one run.

  bench/recall.py planted [--len N] [--copies N] [--seed S] [--work DIR] [--runs LIST] [--drav BIN]
                          [--cuts LIST]
  bench/recall.py pair A.fa[.gz] B.fa[.gz] [--work DIR] [--runs LIST] [--drav BIN]

`planted` makes (or reuses) a pair with bench/planted.py, 2 x N bp with N/3333 copies by default
(the density of planted.py's defaults), and prints the recall of each run by (substitution,
indel) class, overall, and its CPU seconds (user + system of the whole process tree, index
building included). A copy counts as found when an alignment on its strand overlaps it on both
sequences. `pair` prints, for two real genomes, the bases of each covered by alignments and the
share of the bases covered by the first run that each run covers.

Runs (comma-separated; drav options after "drav"): drav (default seeds), drav:auto, drav:genome,
drav:w22 (any -p value), "drav=-g -E 1e-3" (any options after "drav="), last-near (lastdb -uNEAR, lastal -P1), last-hoxd70 (lastdb -R01,
lastal -P1 -p HOXD70), blastn (-task blastn, one thread). Peers missing from PATH are skipped
(Debian: apt-get install last-align ncbi-blast+).
Every run uses its own default E-value threshold and searches both strands. --cuts (E-values,
comma-separated) adds, for the drav runs, the overall recall of the alignments at or below each
E-value of the run's own statistics: one run with -E 10 then gives the recall at every stricter
threshold.
"""
import argparse
import bisect
import gzip
import os
import resource
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_RUNS = "drav,drav:auto,last-near,last-hoxd70,blastn"


def cpu_of(cmds, stdout_path, cwd):
    """Runs the commands in turn (the last one's stdout to the file); CPU seconds of all of them."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for i, cmd in enumerate(cmds):
        last = i == len(cmds) - 1
        with open(stdout_path if last else os.devnull, "w") as out:
            subprocess.run(cmd, stdout=out, stderr=subprocess.DEVNULL, cwd=cwd, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def plain(path, work):
    """Path of an uncompressed copy (the peers read plain FASTA only)."""
    if not path.endswith(".gz"):
        return os.path.abspath(path)
    out = os.path.join(work, os.path.basename(path)[:-3])
    if not os.path.exists(out):
        with gzip.open(path, "rb") as src, open(out, "wb") as dst:
            shutil.copyfileobj(src, dst)
    return out


def run_one(name, a, b, work, drav):
    """Alignments as (a_start, a_end, b_start, b_end, strand), 0-based half-open, and CPU seconds."""
    out = os.path.join(work, "".join(c if c.isalnum() or c in "-." else "_" for c in name) + ".out")
    tab = []
    if name.startswith("drav"):
        if name.startswith("drav="):
            opts = name.split("=", 1)[1].split()
        else:
            opts = ["-p", name.split(":", 1)[1]] if ":" in name else []
        cpu = cpu_of([[drav, "-d", "3"] + opts + [a, b]], out, work)
        for line in open(out):
            f = line.split()
            if line.startswith("#") or len(f) < 7:
                continue
            tab.append((int(f[0]) - 1, int(f[1]), int(f[2]) - 1, int(f[3]), "-" if f[6] == "r" else "+",
                        float(f[8])))
        return tab, cpu
    db = os.path.join(work, "db_" + name)
    if name == "last-near":
        cmds = [["lastdb", "-uNEAR", db, a], ["lastal", "-P1", "-f", "BlastTab", db, b]]
    elif name == "last-hoxd70":
        cmds = [["lastdb", "-R01", db, a], ["lastal", "-P1", "-p", "HOXD70", "-f", "BlastTab", db, b]]
    elif name == "blastn":
        cmds = [["makeblastdb", "-dbtype", "nucl", "-in", a, "-out", db],
                ["blastn", "-task", "blastn", "-num_threads", "1", "-db", db, "-query", b,
                 "-outfmt", "6 sstart send qstart qend"]]
    else:
        sys.exit("unknown run " + name)
    cpu = cpu_of(cmds, out, work)
    for line in open(out):
        f = line.split()
        if line.startswith("#") or not f:
            continue
        if name == "blastn":
            s1, e1, s2, e2 = map(int, f[:4])
        else:  # query (b) in columns 7-8, subject (a) in 9-10
            s2, e2, s1, e1 = map(int, f[6:10])
        strand = "-" if (e1 < s1) != (e2 < s2) else "+"
        tab.append((min(s1, e1) - 1, max(s1, e1), min(s2, e2) - 1, max(s2, e2), strand, None))
    return tab, cpu


def available(name):
    tool = {"last-near": "lastal", "last-hoxd70": "lastal", "blastn": "blastn"}.get(name)
    return tool is None or shutil.which(tool) is not None


def best_evalues(copies, tab):
    """Per copy (sorted by start on the second sequence), the least E-value of the alignments on
    its strand that overlap it on both sequences (0 for a peer's alignment), None when none does."""
    starts = [t[2] for t in copies]
    best = [None] * len(copies)
    for a0, a1, b0, b1, strand, e in tab:
        e = 0.0 if e is None else e
        k = bisect.bisect_right(starts, b1) - 1
        while k >= 0 and copies[k][3] > b0:
            t = copies[k]
            if t[4] == strand and a0 < t[1] and t[0] < a1 and (best[k] is None or e < best[k]):
                best[k] = e
            k -= 1
    return best


def recall_table(truth, results, cuts):
    copies = sorted(truth, key=lambda t: t[2])
    found, least = {}, {}
    for name, (tab, _) in results.items():
        least[name] = best_evalues(copies, tab)
        found[name] = [e is not None for e in least[name]]
    classes = sorted({(t[5], t[6]) for t in copies})
    names = list(results)
    print("%-6s %-6s %6s" % ("subst", "indel", "copies") + "".join(" %12s" % n for n in names))
    for c in classes:
        idx = [i for i, t in enumerate(copies) if (t[5], t[6]) == c]
        print("%-6.2f %-6.2f %6d" % (c[0], c[1], len(idx)) +
              "".join(" %12.3f" % (sum(found[n][i] for i in idx) / len(idx)) for n in names))
    print("%-13s %6d" % ("overall", len(copies)) +
          "".join(" %12.3f" % (sum(found[n]) / len(copies)) for n in names))
    for cut in cuts:
        print("%-13s %6s" % ("E <= %g" % cut, "") +
              "".join(" %12.3f" % (sum(e is not None and e <= cut for e in least[n]) / len(copies))
                      if n.startswith("drav") else " %12s" % "-" for n in names))
    print("%-20s" % "cpu seconds" + "".join(" %12.1f" % results[n][1] for n in names))


def coverage(tab, side, length):
    marks = bytearray(length)
    for row in tab:
        lo, hi = (row[0], row[1]) if side == 0 else (row[2], row[3])
        marks[max(lo, 0):min(hi, length)] = b"\x01" * (min(hi, length) - max(lo, 0))
    return marks


def fasta_length(path):
    n = 0
    for line in open(path):
        if not line.startswith(">"):
            n += len(line.strip())
    return n


def coverage_table(a, b, results):
    names = list(results)
    lengths = [fasta_length(a), fasta_length(b)]
    covers = {n: [coverage(results[n][0], s, lengths[s]) for s in (0, 1)] for n in names}
    ref = names[0]
    print("%-28s" % "" + "".join(" %12s" % n for n in names))
    for s, label in ((0, "first"), (1, "second")):
        print("%-28s" % ("bases covered, " + label) + "".join(" %12d" % sum(covers[n][s]) for n in names))
        base = covers[ref][s]
        total = sum(base)
        print("%-28s" % ("share of %s's, %s" % (ref, label)) +
              "".join(" %12.4f" % (sum(x & y for x, y in zip(base, covers[n][s])) / max(total, 1))
                      for n in names))
    print("%-28s" % "cpu seconds" + "".join(" %12.1f" % results[n][1] for n in names))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("mode", choices=["planted", "pair"])
    ap.add_argument("files", nargs="*")
    ap.add_argument("--len", type=int, default=8_000_000)
    ap.add_argument("--copies", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--work", default="")
    ap.add_argument("--runs", default=DEFAULT_RUNS)
    ap.add_argument("--drav", default=os.path.join(HERE, "..", "build", "drav"))
    ap.add_argument("--cuts", default="", help="E-values at which to count the drav runs' recall too")
    args = ap.parse_args()
    work = os.path.abspath(args.work or "/tmp/drav_recall_%d" % os.getpid())
    os.makedirs(work, exist_ok=True)
    drav = os.path.abspath(args.drav)
    runs = [r for r in args.runs.split(",") if available(r)]

    if args.mode == "planted":
        pair = os.path.join(work, "pair_%d_%d" % (args.len, args.seed))
        if not os.path.exists(os.path.join(pair, "truth.tsv")):
            copies = args.copies or max(1, args.len // 3333)
            subprocess.run([sys.executable, os.path.join(HERE, "planted.py"), pair, "--len-a", str(args.len),
                            "--len-b", str(args.len), "--copies", str(copies), "--seed", str(args.seed)],
                           check=True)
        a, b = os.path.join(pair, "a.fa"), os.path.join(pair, "b.fa")
        truth = []
        for line in open(os.path.join(pair, "truth.tsv")):
            f = line.split()
            truth.append((int(f[0]), int(f[1]), int(f[2]), int(f[3]), f[4], float(f[5]), float(f[6])))
    else:
        if len(args.files) != 2:
            sys.exit("pair needs two files")
        a, b = plain(args.files[0], work), plain(args.files[1], work)

    results = {}
    for r in runs:
        results[r] = run_one(r, a, b, work, drav)
        print("# %s: %d alignments, %.1f s cpu" % (r, len(results[r][0]), results[r][1]), file=sys.stderr, flush=True)
    if args.mode == "planted":
        recall_table(truth, results, [float(c) for c in args.cuts.split(",") if c])
    else:
        coverage_table(a, b, results)


if __name__ == "__main__":
    main()
