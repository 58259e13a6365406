#!/usr/bin/env bash
# Runs workflow/Snakefile with Snakemake's local executor on multi-record inputs cut into
# several shards each way, and compares the merged output with one drav run, byte for byte,
# for every format and some grouped sort modes. Exits 77 (skipped) without snakemake.
#   snakemake_test.sh DRAV SOURCE_DIR
set -euo pipefail
drav=$(realpath "$1")
src=$(realpath "$2")
if ! command -v snakemake >/dev/null; then
  echo "snakemake is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bundled pair cut into records of 30 and 25 lines (70 letters each): the first input
# starts with letters before any header and holds a record without letters, the second is
# gzip-compressed.
{
  echo "ACGTACGTTGCA"
  awk 'NR > 1' "$src/examples/dwv.fa" | awk 'NR % 30 == 1 { n++; print ">dwv" n " part " n } NR == 61 { print ">empty" } { print }'
} > "$work/first.fa"
awk 'NR > 1' "$src/examples/vdv1.fa" | awk 'NR % 25 == 1 { n++; print ">vdv" n } { print }' |
  gzip > "$work/second.fa.gz"

failed=0
run() {  # run NAME OPTIONS...: the workflow and one run with the same options
  local name=$1
  shift
  local dir="$work/$name"
  mkdir -p "$dir"
  if ! snakemake -s "$src/workflow/Snakefile" --cores 2 --directory "$dir" --quiet \
      --config first="$work/first.fa" second="$work/second.fa.gz" shard_size=4000 \
      drav="$drav" outdir=out output=out/merged.out options="$*" > "$dir/snakemake.log" 2>&1; then
    echo "FAIL $name: the workflow failed"; tail -20 "$dir/snakemake.log"; failed=1; return
  fi
  "$drav" "$@" -o "$dir/single.out" "$work/first.fa" "$work/second.fa.gz" 2> /dev/null
  local pairs
  pairs=$(ls "$dir/out/pairs" | wc -l)
  if [ "$pairs" -lt 6 ]; then
    echo "FAIL $name: only $pairs shard pairs"; failed=1
  elif ! cmp "$dir/out/merged.out" "$dir/single.out"; then
    echo "FAIL $name: the merged output differs from one run"; failed=1
  elif [ "$(wc -l < "$dir/single.out")" -lt 5 ]; then
    echo "FAIL $name: too few alignments to show anything"; failed=1
  else
    echo "ok   $name ($pairs pairs, $(wc -l < "$dir/single.out") lines)"
  fi
}

for d in 0 1 2 3 4 5; do run "d$d" -d "$d"; done
run d3s40 -d 3 -s 40
run d4s80 -d 4 -s 80
run d5s25 -d 5 -s 25
run paf -d paf
run maf -d maf -s 40

# Options that the workflow sets itself, and the named formats, are refused before anything runs.
refused() {  # refused OPTIONS MESSAGE
  if snakemake -s "$src/workflow/Snakefile" --cores 1 --directory "$work/refused" --quiet \
      --config first="$work/first.fa" second="$work/second.fa.gz" drav="$drav" \
      options="$1" > "$work/refused.log" 2>&1; then
    echo "FAIL refused: a workflow with $1 ran"; failed=1
  elif ! grep -q "$2" "$work/refused.log"; then
    echo "FAIL refused: no message for $1"; cat "$work/refused.log"; failed=1
  else
    echo "ok   refused $1"
  fi
}
refused "-d 3 -o x.out" "cannot be given to the workflow"
refused "-d sam" "numbered formats"
exit $failed
