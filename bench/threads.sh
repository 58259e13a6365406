#!/usr/bin/env bash
# Thread scaling of whole runs: wall and processor time at -P 1, 2, 4 and 8 with the speedup
# over -P 1, and a cmp of every output against the -P 1 output (they must be the same bytes).
#   bench/threads.sh [build dir] [thread counts...]     (default counts: 1 2 4 8)
# Cases: the Klebsiella pair, and a many-contig assembly against a reference: 152 contigs cut
# from the first 2.3 Mbp of MGH 78578 against the first 2.1 Mbp of HS11286 (reference first, as
# drav advises for a multi-record file; the contigs are then scanned in groups).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
counts=("${@:-1 2 4 8}")
read -r -a counts <<<"${counts[*]}"
data=${DRAV_DATA:-$here/../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zcat "$data/kleb_hs11286.fa.gz" >"$work/kleb1.fa"
zcat "$data/kleb_mgh78578.fa.gz" >"$work/kleb2.fa"
python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
def first_record(path):
    seq = []
    with open(path) as f:
        next(f)
        for line in f:
            if line.startswith(">"):
                break
            seq.append(line.strip())
    return "".join(seq)
ref = first_record(work + "/kleb1.fa")[:2100000]
other = first_record(work + "/kleb2.fa")[:2300000]
rng = random.Random(152)
cuts = sorted(rng.sample(range(1, len(other)), 151))
with open(work + "/ref.fa", "w") as f:
    f.write(">ref\n" + "\n".join(ref[i:i + 80] for i in range(0, len(ref), 80)) + "\n")
with open(work + "/contigs.fa", "w") as f:
    for n, (a, b) in enumerate(zip([0] + cuts, cuts + [len(other)])):
        c = other[a:b]
        f.write(">contig%d\n" % n + "\n".join(c[i:i + 80] for i in range(0, len(c), 80)) + "\n")
EOF

# wall cpu peak-kB of one run; the output goes to $work/<name>.P<n>.out
measure() {  # name n first second
  /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$build/drav" -P "$2" -d 3 -o "$work/$1.P$2.out" "$3" "$4" \
    2>"$work/err" >/dev/null || { cat "$work/err" >&2; return 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/t"
}

printf '%-12s %4s %9s %9s %9s %8s %s\n' case P wall cpu "peak MB" speedup output
status=0
for run_case in "kleb|$work/kleb1.fa|$work/kleb2.fa" "contigs|$work/ref.fa|$work/contigs.fa"; do
  IFS='|' read -r name first second <<<"$run_case"
  base=""
  for n in "${counts[@]}"; do
    read -r wall cpu peak < <(measure "$name" "$n" "$first" "$second")
    [ -n "$base" ] || base=$wall
    same=same
    cmp -s "$work/$name.P${counts[0]}.out" "$work/$name.P$n.out" || { same=DIFFERS; status=1; }
    printf '%-12s %4s %8.2fs %8.2fs %9d %7.2fx %s\n' "$name" "$n" "$wall" "$cpu" $((peak / 1024)) \
      "$(echo "$base / $wall" | bc -l)" "$same"
  done
done
exit $status
