#!/usr/bin/env bash
# Whole runs of drav beside peer tools on the same data, reported as wall-time ratios.
# Usage: bench/peers.sh [build dir]   (peers: lastz and minimap2 from Debian, when installed)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
data=${DRAV_DATA:-$here/../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zcat "$data/kleb_hs11286.fa.gz" > "$work/kleb1.fa"
zcat "$data/kleb_mgh78578.fa.gz" > "$work/kleb2.fa"

secs() { /usr/bin/time -f %e -o "$work/t" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; return 1; }; cat "$work/t"; }

run_pair() {  # name first second
  local name=$1 a=$2 b=$3 d l m
  d=$(secs "$build/drav" -d 3 "$a" "$b")
  printf '%-14s drav %8.2fs' "$name" "$d"
  if command -v lastz > /dev/null; then
    l=$(secs lastz "$a[multiple]" "$b" --format=general)
    printf '   lastz %8.2fs (lastz/drav %5.2f)' "$l" "$(echo "$l / $d" | bc -l)"
  fi
  if command -v minimap2 > /dev/null; then
    m=$(secs minimap2 -t 2 -c -x asm20 "$a" "$b")
    printf '   minimap2 %7.2fs (minimap2/drav %5.2f)' "$m" "$(echo "$m / $d" | bc -l)"
  fi
  printf '\n'
}

run_pair "dwv/vdv1" "$data/dwv.fa" "$data/vdv1.fa"
run_pair "lambda/lambda" "$data/lambda.fa" "$data/lambda.fa"
run_pair "kleb/kleb" "$work/kleb1.fa" "$work/kleb2.fa"
