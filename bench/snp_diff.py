#!/usr/bin/env python3
"""Where drav's SNPs and dnadiff's differ, on the first genome's positions.

    snp_diff.py first.fa drav.paf drav.vcf dnadiff.1delta dnadiff.snps

drav.paf is drav's one-to-one set (-1 -d paf, with its cg tags), drav.vcf the same set as
VCF (its PASS records: the SNPs drav calls); dnadiff.snps is dnadiff's .snps (show-snps -rlTHC on its 1-to-1 alignments). Each SNP
that one tool reports and the other does not is classed by what the other tool does with its
first-genome base (leaves it unaligned, aligns it in two of its alignments, pairs it with
another second-genome base or with a gap, or pairs the same bases), and by the identity of
the reporting tool's alignment over the 101 bases around it (the SNPs of its own set there).
"""
import bisect
import collections
import re
import sys
from array import array


def fasta_lengths(path):
    sizes, name = {}, None
    with open(path) as f:
        for line in f:
            if line.startswith('>'):
                name = line[1:].split()[0]
                sizes[name] = 0
            else:
                sizes[name] += len(line.strip())
    return sizes


class Pairing:
    """Per first-genome base: the second-genome base it is paired with (-2 a gap), the
    second-genome record, and how many alignments hold it."""

    def __init__(self, sizes):
        self.pos = {k: array('q', [-1]) * n for k, n in sizes.items()}
        self.rec = {k: array('i', [-1]) * n for k, n in sizes.items()}
        self.cnt = {k: array('b', [0]) * n for k, n in sizes.items()}
        self.records = {}

    def put(self, first, p, second, q):
        self.pos[first][p] = q
        self.rec[first][p] = self.records.setdefault(second, len(self.records))
        c = self.cnt[first]
        c[p] = min(c[p] + 1, 100)


def read_paf(path, sizes):
    m = Pairing(sizes)
    with open(path) as f:
        for line in f:
            x = line.rstrip('\n').split('\t')
            cg = next(t[5:] for t in x[12:] if t.startswith('cg:Z:'))
            rev = x[4] == '-'
            step = -1 if rev else 1
            r, q = int(x[7]), int(x[3]) - 1 if rev else int(x[2])
            for n, op in re.findall(r'(\d+)([=XID])', cg):
                for _ in range(int(n)):
                    if op in '=X':
                        m.put(x[5], r, x[0], q)
                        r += 1
                        q += step
                    elif op == 'D':
                        m.put(x[5], r, x[0], -2)
                        r += 1
                    else:
                        q += step
    return m


def read_delta(path, sizes):
    m = Pairing(sizes)
    with open(path) as f:
        lines = f.read().split('\n')[2:]
    i, names = 0, None
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line:
            continue
        if line.startswith('>'):
            names = line[1:].split()[:2]
            continue
        rs, re_, qs, qe = map(int, line.split()[:4])
        step = -1 if qs > qe else 1
        r, q = rs - 1, qs - 1
        while True:
            d = int(lines[i])
            i += 1
            if d == 0:
                break
            for _ in range(abs(d) - 1):
                m.put(names[0], r, names[1], q)
                r += 1
                q += step
            if d > 0:
                m.put(names[0], r, names[1], -2)
                r += 1
            else:
                q += step
        while r < re_:
            m.put(names[0], r, names[1], q)
            r += 1
            q += step
    return m


def main():
    first, paf, vcf, delta, snps = sys.argv[1:6]
    sizes = fasta_lengths(first)
    drav_map, dd_map = read_paf(paf, sizes), read_delta(delta, sizes)
    dd, dr = {}, {}
    with open(snps) as f:
        for line in f:
            x = line.rstrip('\n').split('\t')
            if x[1] != '.' and x[2] != '.':
                dd[(x[10], int(x[0]) - 1)] = int(x[3]) - 1
    with open(vcf) as f:
        for line in f:
            if line.startswith('#'):
                continue
            x = line.split('\t')
            if len(x[3]) == 1 and len(x[4]) == 1 and x[6] == 'PASS':
                info = dict(kv.split('=') for kv in x[7].split(';'))
                dr[(x[0], int(x[1]) - 1)] = int(info['QPOS']) - 1
    print(f"SNPs: drav {len(dr)}, dnadiff {len(dd)}, shared {len(dd.keys() & dr.keys())}")
    for title, own, other, other_map in (("dnadiff's only", dd, dr, drav_map),
                                        ("drav's only", dr, dd, dd_map)):
        where = collections.defaultdict(list)
        for k, p in own:
            where[k].append(p)
        for v in where.values():
            v.sort()
        classes = collections.Counter()
        for (k, p), q in own.items():
            if (k, p) in other:
                continue
            c = other_map.cnt[k][p]
            if c == 0:
                kind = 'base unaligned by the other'
            elif c > 1:
                kind = 'base in two alignments of the other'
            elif other_map.pos[k][p] == -2:
                kind = 'base paired with a gap by the other'
            elif other_map.pos[k][p] != q:
                kind = 'base paired with another base by the other'
            else:
                kind = 'the same pair, no SNP in the other'
            v = where[k]
            near = bisect.bisect_right(v, p + 50) - bisect.bisect_left(v, p - 50)
            ident = 100 - 100 * near / 101
            band = '>= 95 %' if ident >= 95 else '85-95 %' if ident >= 85 else '< 85 %'
            classes[(kind, band)] += 1
        total = sum(classes.values())
        print(f"== {title}: {total}   (class; identity of its own set over the 101 bases around)")
        for (kind, band), n in sorted(classes.items(), key=lambda kv: -kv[1]):
            print(f"  {n:6d}  {kind}; {band}")


if __name__ == '__main__':
    main()
