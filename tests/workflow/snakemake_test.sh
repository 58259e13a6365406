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
workflow() {  # workflow DIR CONFIG...: the workflow started in DIR
  (cd "$1" && shift && snakemake -s "$src/workflow/Snakefile" --cores 2 --quiet --config "$@")
}
check() {  # check NAME DIR: the merged output against single.out in DIR
  local name=$1 dir=$2
  local pairs
  pairs=$(($(grep -c -v total "$dir/out/shards/first/manifest.tsv") *
           $(grep -c -v total "$dir/out/shards/second/manifest.tsv")))
  if [ "$pairs" -lt 6 ]; then
    echo "FAIL $name: only $pairs shard pairs"; failed=1
  elif ! cmp "$dir/out/merged.out" "$dir/single.out"; then
    echo "FAIL $name: the merged output differs from one run"; failed=1
  elif [ "$(wc -l < "$dir/single.out")" -lt 5 ]; then
    echo "FAIL $name: too few alignments to show anything"; failed=1
  else
    echo "ok   $name ($pairs pairs in $(ls "$dir/out/jobs" | wc -l) jobs, $(wc -l < "$dir/single.out") lines)"
  fi
}
run() {  # run NAME SECOND_LETTERS_PER_JOB OPTIONS...: the workflow and one run with the same options
  local name=$1 per_job=$2
  shift 2
  local dir="$work/$name"
  mkdir -p "$dir"
  if ! workflow "$dir" first="$first" second="$second" shard_size=4000 \
      second_letters_per_job="$per_job" drav="$drav" outdir=out output=out/merged.out \
      options="$*" > "$dir/snakemake.log" 2>&1; then
    echo "FAIL $name: the workflow failed"; tail -20 "$dir/snakemake.log"; failed=1; return
  fi
  (cd "$dir" && "$drav" "$@" -o single.out "$first" "$second" 2> /dev/null)
  check "$name" "$dir"
}
first="$work/first.fa"
second="$work/second.fa.gz"

# Every job reads all second shards, one shard, or runs of two or three through a pipe.
for d in 0 1 2 3 4 5; do run "d$d" 0 -d "$d"; done
run d3s40 4000 -d 3 -s 40
run d4s80 9000 -d 4 -s 80
run d5s25 4000 -d 5 -s 25
run paf 9000 -d paf
run maf 0 -d maf -s 40
run defaults 9000

# A first input without a header line is one record named after its file, in the merged
# output as in one run; the options of a rerun into the same directory rerun the jobs.
head -c 3000 "$work/first.fa" | grep -v '^[>#:]' > "$work/headerless.fa"
for d in 5 maf; do
  dir="$work/headerless"
  mkdir -p "$dir"
  (cd "$dir" && "$drav" -d "$d" -o single.out ../headerless.fa "$second" 2> /dev/null)
  if ! workflow "$dir" first=../headerless.fa second="$second" shard_size=4000 drav="$drav" \
      outdir=out output=out/merged.out options="-d $d" > "$dir/snakemake.log" 2>&1; then
    echo "FAIL headerless -d $d: the workflow failed"; tail -20 "$dir/snakemake.log"; failed=1
  elif ! grep -q headerless.fa "$dir/single.out" || ! cmp "$dir/out/merged.out" "$dir/single.out"; then
    echo "FAIL headerless -d $d: not named as one run names it"; failed=1
  else
    echo "ok   headerless -d $d"
  fi
done

# Snakemake's locks and metadata are the output directory's, not the starting folder's.
if [ -d "$work/d0/out/.snakemake/metadata" ] && [ ! -e "$work/d0/.snakemake/metadata" ]; then
  echo "ok   metadata in the output directory"
else
  echo "FAIL metadata: not in the output directory"; failed=1
fi

# Without drav=..., the build beside the workflow: a copy of the workflow with the binary in its
# build/, started from another folder.
mkdir -p "$work/tree/build" "$work/elsewhere"
cp -r "$src/workflow" "$work/tree/"
ln -s "$drav" "$work/tree/build/drav"
if (cd "$work/elsewhere" && snakemake -s "$work/tree/workflow/Snakefile" --cores 2 --quiet \
      --config first="$first" second="$second" shard_size=4000 outdir=out \
      output=out/merged.out options="-d 3") > "$work/elsewhere/snakemake.log" 2>&1 &&
    "$drav" -d 3 "$first" "$second" 2> /dev/null | cmp - "$work/elsewhere/out/merged.out"; then
  echo "ok   drav found beside the workflow"
else
  echo "FAIL drav beside the workflow"; tail -20 "$work/elsewhere/snakemake.log"; failed=1
fi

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
refused "-d 3 -R" "mask the inputs beforehand"
refused "-s 40 -d 3 --sort 12" "mutual information"
refused "-d 3 --threads=8" "set threads in the config"
exit $failed
