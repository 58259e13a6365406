#!/usr/bin/env bash
# Processor time of -g beside a run without it on the same pair, from paired whole-process runs:
# each round starts the three runs together (default, -g with a filled cache, -g without the
# cache, -P 1 each), so that they share the machine's load, and prints their CPU seconds (user +
# system) and the two ratios; the last lines give the median and the range of each ratio.
#   bench/gapped_cost.sh [drav binary] [rounds] [first.fa[.gz] second.fa[.gz]]
# (default build/drav, 7 rounds, the two Klebsiella genomes of ../shared/data)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
drav=$(realpath "${1:-$here/build/drav}")
rounds=${2:-7}
a=${3:-$here/../shared/data/kleb_hs11286.fa.gz}
b=${4:-$here/../shared/data/kleb_mgh78578.fa.gz}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
"$drav" -q -g "$a" "$b" >/dev/null  # fills the cache

cpu() {  # cpu <file> <drav options...>: CPU seconds of one whole run into <file>
  local out=$1
  shift
  /usr/bin/time -f "%U %S" -o "$out" "$drav" -q -P 1 "$@" "$a" "$b" >/dev/null 2>&1
}
printf "%-6s %9s %9s %9s %9s %9s\n" round default g-cached g-fit cached fit
for r in $(seq "$rounds"); do
  cpu "$work/d" &
  cpu "$work/c" -g &
  cpu "$work/n" -g -N &
  wait
  sec() { awk '{ print $1 + $2 }' "$1"; }
  d=$(sec "$work/d") c=$(sec "$work/c") n=$(sec "$work/n")
  awk -v r="$r" -v d="$d" -v c="$c" -v n="$n" \
    'BEGIN { printf "%-6s %9.2f %9.2f %9.2f %9.4f %9.4f\n", r, d, c, n, c / d, n / d }'
done | tee "$work/rounds"
sort -k5,5g "$work/rounds" | awk '{ v[NR] = $5 } END { printf "cached: median %.4f, range %.4f to %.4f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
sort -k6,6g "$work/rounds" | awk '{ v[NR] = $6 } END { printf "fit:    median %.4f, range %.4f to %.4f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
