#!/usr/bin/env python3
"""Planted pair for recall benchmarks: two unrelated random sequences, with mutated copies of
pieces of the first planted into the second (half of them reverse-complemented).

  bench/planted.py OUTDIR [--len-a N] [--len-b N] [--copies N] [--seed S]

Writes OUTDIR/a.fa, OUTDIR/b.fa and OUTDIR/truth.tsv, one line per copy:
  a_start a_end b_start b_end strand subst indel   (0-based, end exclusive; strand + or -)
Substitution rates are drawn from 0.05..0.35 in steps of 0.05, indel rates from
0, 0.02, 0.05, 0.08 (half insertions, half deletions, lengths 1-3), lengths 100..3000.
"""
import argparse
import os
import random

SUBST = [0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35]
INDEL = [0.0, 0.02, 0.05, 0.08]
COMP = str.maketrans("ACGT", "TGCA")


def mutate(rng, s, sub, indel):
    out = []
    i = 0
    n = len(s)
    while i < n:
        r = rng.random()
        if r < indel / 2:  # deletion
            i += rng.randint(1, 3)
            continue
        if r < indel:  # insertion
            out.append("".join(rng.choice("ACGT") for _ in range(rng.randint(1, 3))))
        c = s[i]
        if rng.random() < sub:
            c = rng.choice([b for b in "ACGT" if b != c])
        out.append(c)
        i += 1
    return "".join(out)


def write_fasta(path, name, seq):
    with open(path, "w") as f:
        f.write(">%s\n" % name)
        for i in range(0, len(seq), 80):
            f.write(seq[i:i + 80] + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--len-a", type=int, default=4_000_000)
    ap.add_argument("--len-b", type=int, default=4_000_000)
    ap.add_argument("--copies", type=int, default=1200)
    ap.add_argument("--seed", type=int, default=1)
    a_ = ap.parse_args()
    rng = random.Random(a_.seed)
    a = "".join(rng.choices("ACGT", k=a_.len_a))
    b = list(rng.choices("ACGT", k=a_.len_b))
    # Non-overlapping slots in b, one per copy, each wide enough for the longest copy.
    slot = a_.len_b // a_.copies
    truth = []
    pieces = []
    for k in range(a_.copies):
        length = rng.randint(100, min(3000, max(100, slot * 2 // 3)))
        sub = SUBST[k % len(SUBST)]
        indel = INDEL[(k // len(SUBST)) % len(INDEL)]
        a0 = rng.randrange(0, a_.len_a - length)
        piece = mutate(rng, a[a0:a0 + length], sub, indel)
        strand = "+" if rng.random() < 0.5 else "-"
        if strand == "-":
            piece = piece.translate(COMP)[::-1]
        piece = piece[:slot - 1]
        b0 = k * slot + rng.randrange(0, max(1, slot - len(piece)))
        pieces.append((b0, piece))
        truth.append((a0, a0 + length, b0, b0 + len(piece), strand, sub, indel))
    for b0, piece in pieces:
        b[b0:b0 + len(piece)] = piece
    os.makedirs(a_.outdir, exist_ok=True)
    write_fasta(os.path.join(a_.outdir, "a.fa"), "planted_a", a)
    write_fasta(os.path.join(a_.outdir, "b.fa"), "planted_b", "".join(b))
    with open(os.path.join(a_.outdir, "truth.tsv"), "w") as f:
        for t in truth:
            f.write("%d\t%d\t%d\t%d\t%s\t%.2f\t%.2f\n" % t)


if __name__ == "__main__":
    main()
