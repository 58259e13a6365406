#!/usr/bin/env bash
# Processor time of the sharded workflow beside one drav run on the same inputs, as ratios, with
# a cmp of the merged output against one run's:
#   bench/workflow_cost.sh [drav binary] [cores]          (default build/drav, 4 cores)
# Cases: a generated set of 500 records (4 Mbp against 3 Mbp, gzip second input, CRLF lines,
# lowercase runs, N-only records, shared segments on both strands) cut into 190 shard pairs,
# and 600 tiny shard pairs of 60 and 40 records. "drav" counts the drav processes only (each
# run through a wrapper that times it), "all" adds Snakemake's own processes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
drav=$(realpath "${1:-$here/build/drav}")
cores=${2:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v snakemake >/dev/null || { echo "snakemake is not installed" >&2; exit 1; }

python3 - "$work" <<'EOF'
import gzip, random, sys
work = sys.argv[1]
r = random.Random(29)
def dna(n):
    return "".join(r.choice("ACGT") for _ in range(n))
def mutate(s):
    out = []
    for c in s:
        x = r.random()
        out.append(r.choice("ACGT") if x < 0.1 else "" if x < 0.11 else c + "A" if x < 0.12 else c)
    return "".join(out)
def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))
pool = [dna(r.randint(300, 3000)) for _ in range(400)]
def record(n, total):
    parts, size = [], 0
    while size < total:
        p = mutate(r.choice(pool)) if r.random() < 0.4 else dna(r.randint(200, 2000))
        if r.random() < 0.5:
            p = revcomp(p)
        if r.random() < 0.1:
            p = p.lower()
        parts.append(p)
        size += len(p)
    return "".join(parts)[:total]
def write(f, name, seq, eol):
    f.write(">" + name + eol)
    for i in range(0, len(seq), 60):
        f.write(seq[i:i + 60] + eol)
def make(path, prefix, count, total, opener, eol):
    with opener(path, "wt", newline="") as f:
        for i in range(count):
            if i % 50 == 7:
                write(f, "%s%d N-only" % (prefix, i), "N" * r.randint(50, 500), eol)
            else:
                write(f, "%s%d" % (prefix, i), record(i, r.randint(total // 2, total * 3 // 2)), eol)
make(work + "/set1.fa", "a", 250, 16000, open, "\r\n")
make(work + "/set2.fa.gz", "b", 250, 12000, gzip.open, "\n")
make(work + "/tiny1.fa", "c", 60, 2000, open, "\n")
make(work + "/tiny2.fa", "d", 40, 2000, open, "\n")
EOF

# Every drav process, timed.
cat > "$work/drav" <<EOF
#!/bin/sh
exec /usr/bin/time -a -o "$work/times" -f "%U %S" "$drav" "\$@"
EOF
chmod +x "$work/drav"
cpu() {  # the processor seconds of the timed drav processes
  awk '{ s += $1 + $2 } END { printf "%.2f", s }' "$work/times"
}
case_() {  # case_ NAME FIRST SECOND SHARD_SIZE OPTIONS
  local name=$1 first=$2 second=$3 size=$4 options=$5
  : > "$work/times"
  /usr/bin/time -o "$work/one" -f "%U %S" "$drav" $options -P "$cores" -o "$work/one.out" \
    "$first" "$second" 2> /dev/null
  local one
  one=$(awk '{ printf "%.2f", $1 + $2 }' "$work/one")
  rm -rf "$work/$name"
  /usr/bin/time -o "$work/all" -f "%U %S" snakemake -s "$here/workflow/Snakefile" \
    --cores "$cores" --quiet --config first="$first" second="$second" shard_size="$size" \
    threads="$cores" drav="$work/drav" outdir="$work/$name" output="$work/$name/merged.out" \
    options="$options" > "$work/$name.log" 2>&1 || { tail "$work/$name.log"; exit 1; }
  local all pairs jobs
  all=$(awk '{ printf "%.2f", $1 + $2 }' "$work/all")
  pairs=$(($(grep -c -v total "$work/$name/shards/first/manifest.tsv") *
           $(grep -c -v total "$work/$name/shards/second/manifest.tsv")))
  jobs=$(ls "$work/$name/jobs" | wc -l)
  cmp -s "$work/$name/merged.out" "$work/one.out" && same=identical || same=DIFFERENT
  echo "$name: $pairs shard pairs in $jobs jobs; one run $one s; workflow drav $(cpu) s" \
    "($(python3 -c "print('%.2f' % ($(cpu) / $one))")x), all $all s" \
    "($(python3 -c "print('%.2f' % ($all / $one))")x); merged output $same"
}
case_ generated "$work/set1.fa" "$work/set2.fa.gz" 250000 "-d 3"
case_ tiny "$work/tiny1.fa" "$work/tiny2.fa" 4800 "-d 2"
