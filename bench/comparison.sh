#!/usr/bin/env bash
# drav's genome comparison (-1, -y, -d vcf) beside MUMmer's dnadiff and fastANI on the
# Klebsiella pair: coverage of dnadiff's 1-to-1 alignments on each genome, aligned bases,
# identity, SNP count and SNP position overlap with show-snps -C (both directions; drav's
# PASS records, and all of them with the FILTERed ones), the
# classes of the SNPs only one of them reports (bench/snp_diff.py), bcftools
# view / norm --check-ref e / stats on the VCF, and the CPU the new options add to a run
# (paired runs, user + system time from /usr/bin/time).
#   bench/comparison.sh [build dir]
# Peers from Debian's packages: mummer, fastani, bcftools (installed when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
drav=$(cd "${1:-$here/build}" && pwd)/drav
data=${DRAV_DATA:-$here/../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for p in dnadiff:mummer fastANI:fastani bcftools:bcftools; do
  command -v "${p%%:*}" > /dev/null && continue
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y -qq "${p#*:}" > /dev/null 2>&1 || { echo "${p#*:} not available" >&2; exit 1; }
done
cd "$work"
gunzip -c "$data/kleb_hs11286.fa.gz" > first.fa
gunzip -c "$data/kleb_mgh78578.fa.gz" > second.fa

dnadiff -p dd first.fa second.fa > /dev/null 2>&1
fastANI -q second.fa -r first.fa -o fastani.txt > /dev/null 2>&1
"$drav" -q -1 -d paf -o o2o.paf -y summary.tsv first.fa second.fa 2> /dev/null
"$drav" -q -d vcf -o o2o.vcf first.fa second.fa 2> /dev/null

echo "== dnadiff report (1-to-1 alignments, AlignedBases, SNPs)"
grep -E "^(AlignedBases|1-to-1|TotalLength|AvgIdentity|TotalSNPs|Breakpoints)" dd.report | head -7
echo "== fastANI"
cat fastani.txt
echo "== drav summary (totals)"
tail -1 summary.tsv
python3 - o2o.paf dd.1coords <<'EOF'
import collections, sys
def merged(iv):
    out = {}
    for k, a in iv.items():
        a.sort(); m = []
        for b, e in a:
            if m and b <= m[-1][1]: m[-1][1] = max(m[-1][1], e)
            else: m.append([b, e])
        out[k] = m
    return out
def size(m): return sum(e - b for a in m.values() for b, e in a)
def shared(m1, m2):
    s = 0
    for k, a in m1.items():
        b = m2.get(k, []); i = j = 0
        while i < len(a) and j < len(b):
            s += max(0, min(a[i][1], b[j][1]) - max(a[i][0], b[j][0]))
            if a[i][1] < b[j][1]: i += 1
            else: j += 1
    return s
d = [collections.defaultdict(list), collections.defaultdict(list)]
m = [collections.defaultdict(list), collections.defaultdict(list)]
for l in open(sys.argv[1]):
    f = l.split('\t')
    d[0][f[5]].append((int(f[7]), int(f[8]))); d[1][f[0]].append((int(f[2]), int(f[3])))
for l in open(sys.argv[2]):
    f = l.split()
    q1, q2 = int(f[2]), int(f[3])
    m[0][f[11]].append((int(f[0]) - 1, int(f[1]))); m[1][f[12]].append((min(q1, q2) - 1, max(q1, q2)))
for g, name in enumerate(("first", "second")):
    plain = sum(e - b for a in d[g].values() for b, e in a)
    D, M = merged(d[g]), merged(m[g])
    print(f"{name}: drav one-to-one {plain} bases, {'no base twice' if plain == size(D) else 'OVERLAP'};"
          f" dnadiff 1-to-1 {size(M)} bases, {100 * shared(D, M) / size(M):.2f} % of them in drav's")
EOF
show-snps -C -H -T -r dd.1delta | awk '$2 != "." && $3 != "." {print $9 ":" $1}' | sort -u > dd.pos
grep -v '^#' o2o.vcf | awk '$7 == "PASS" && length($4) == 1 && length($5) == 1 {print $1 ":" $2}' | sort -u > drav.pos
grep -v '^#' o2o.vcf | awk 'length($4) == 1 && length($5) == 1 {print $1 ":" $2}' | sort -u > drav.all.pos
both=$(comm -12 dd.pos drav.pos | wc -l)
echo "SNPs: drav $(wc -l < drav.pos) (PASS), dnadiff $(wc -l < dd.pos), shared $both;" \
  "dnadiff's in drav's VCF $(awk -v a="$both" -v b="$(wc -l < dd.pos)" 'BEGIN {printf "%.2f", 100 * a / b}') %," \
  "drav's in dnadiff's $(awk -v a="$both" -v b="$(wc -l < drav.pos)" 'BEGIN {printf "%.2f", 100 * a / b}') %"
all=$(comm -12 dd.pos drav.all.pos | wc -l)
echo "with every record (ambiguous, repeat, low_identity, diverged): drav $(wc -l < drav.all.pos), shared $all" \
  "($(awk -v a="$all" -v b="$(wc -l < dd.pos)" 'BEGIN {printf "%.2f", 100 * a / b}') % of dnadiff's)"
echo "VCF records by FILTER:" $(grep -v '^#' o2o.vcf | cut -f7 | sort | uniq -c | awk '{printf "%s %s; ", $2, $1}')
echo "== where the SNPs differ"
python3 "$here/bench/snp_diff.py" first.fa o2o.paf o2o.vcf dd.1delta dd.snps | tail -n +2
echo "== bcftools"
echo "view: $(bcftools view -H o2o.vcf | wc -l) records"
bcftools norm --check-ref e -f first.fa -o /dev/null o2o.vcf
bcftools stats o2o.vcf | grep -E "number of (records|SNPs|indels)"
echo "PASS: $(bcftools view -H -f PASS o2o.vcf | wc -l) records"
echo "== CPU the options add (A with them, B without; paired runs)"
cpu() { /usr/bin/time -f "%U %S" -o "$work/t" "$@" >/dev/null 2>&1; awk '{print $1 + $2}' "$work/t"; }
for i in 1 2 3; do
  a=$(cpu "$drav" -q -d vcf -y "$work/a.tsv" -o "$work/a.vcf" first.fa second.fa)
  b=$(cpu "$drav" -q -d 3 -o "$work/b.txt" first.fa second.fa)
  echo "pair $i: with $a s, without $b s, ratio $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", a / b}')"
done
