#!/usr/bin/env bash
# ThreadSanitizer run of the whole pipeline on a generated related pair of 400 kb: both strands,
# two chunks in the first file (the per-chunk reuse of the strand records), many assembly
# sub-threads per strand, many small first-file records against the second file, then a self
# comparison of the second file (the single-sequence scans).
# Any report ends the run with status 66.
#   fuzz/tsan.sh <build dir built with DRAV_SANITIZE=thread>
set -euo pipefail
build=$1
work=$build/tsan-work
mkdir -p "$work"
"$build/fuzz/gen_pair" "$work/first.fa" "$work/second.fa" 400000 20240229
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
start=$(date +%s)
# 60 first-file records of 2 kb: replayed scans sharing one index of the second file, and
# batches assembled at their step.
grep -v '>' "$work/first.fa" | tr -d '\n' | fold -w 2000 | awk 'NR <= 60 {print ">r" NR; print}' > "$work/records.fa"
for args in "-d 1 -o $work/pair.out $work/first.fa $work/second.fa" \
            "-d 3 -o $work/records.out $work/records.fa $work/second.fa" \
            "-d 5 -s 40 -o $work/self.out $work/second.fa"; do
  # shellcheck disable=SC2086
  if ! "$build/drav" $args 2>"$work/err.txt"; then
    cat "$work/err.txt"
    echo "tsan: drav $args failed"
    exit 1
  fi
done
[ -s "$work/pair.out" ] && [ -s "$work/records.out" ] && [ -s "$work/self.out" ] || { echo "tsan: no alignments written"; exit 1; }
echo "tsan: no report, $(($(date +%s) - start)) s"
