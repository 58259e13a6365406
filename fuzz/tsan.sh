#!/usr/bin/env bash
# ThreadSanitizer run of the whole pipeline on a generated related pair of 400 kb: both strands,
# two chunks in the first file (strand units that run ahead of one another, records reused from
# unit to unit), assembly batches split over several threads, then a self comparison of the
# second file (the single-sequence scans). The second sequence also runs cut into many records
# (groups of records scanned on threads of their own). The pair runs with the default thread count and
# with -P 1, 3 and 8, with and without an -O limit that raises the threshold (units run again),
# and the outputs of one set of options must be the same bytes at every thread count.
# Then many small first-file records against the second file (replayed scans sharing one index
# of the second file, batches assembled at their step), at -P 1 and 8, and a run with -g.
# Last, through the public API, one index searched from 8 threads at once (tests/api, when the
# build has its test program).
# Any report ends the run with status 66.
#   fuzz/tsan.sh <build dir built with DRAV_SANITIZE=thread>
set -euo pipefail
build=$1
work=$build/tsan-work
mkdir -p "$work"
"$build/fuzz/gen_pair" "$work/first.fa" "$work/second.fa" 400000 20240229
# The second sequence cut into records of 50 lines, so that they are scanned in groups.
awk '!/^>/ { if (n++ % 50 == 0) print ">c" n; print }' "$work/second.fa" >"$work/contigs.fa"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
start=$(date +%s)
run() {  # run <output> <drav arguments...>
  local out=$1
  shift
  if ! "$build/drav" "$@" -o "$out" 2>"$work/err.txt"; then
    cat "$work/err.txt"
    echo "tsan: drav $* failed"
    exit 1
  fi
  [ -s "$out" ] || { echo "tsan: drav $* wrote no alignments"; exit 1; }
}
for set in "1|-d 1|second" "2|-d 3 -O 200|second" "3|-d 3|contigs" "4|-d 3 -O 100|contigs"; do
  name=${set%%|*}
  opts=${set#*|}
  second=${opts#*|}
  opts=${opts%|*}
  # shellcheck disable=SC2086
  run "$work/pair$name.out" $opts "$work/first.fa" "$work/$second.fa"
  for n in 1 3 8; do
    # shellcheck disable=SC2086
    run "$work/pair$name.P$n.out" -P "$n" $opts "$work/first.fa" "$work/$second.fa"
    cmp "$work/pair$name.out" "$work/pair$name.P$n.out" || { echo "tsan: -P $n changes the output of $opts"; exit 1; }
  done
done
grep -v '>' "$work/first.fa" | tr -d '\n' | fold -w 2000 | awk 'NR <= 60 {print ">r" NR; print}' > "$work/records.fa"
run "$work/records.out" -d 3 "$work/records.fa" "$work/second.fa"
run "$work/records.P1.out" -P 1 -d 3 "$work/records.fa" "$work/second.fa"
run "$work/records.P8.out" -P 8 -d 3 "$work/records.fa" "$work/second.fa"
for n in 1 8; do
  cmp "$work/records.out" "$work/records.P$n.out" || { echo "tsan: -P $n changes the many-record run"; exit 1; }
done
run "$work/self.out" -d 5 -s 40 "$work/second.fa"
run "$work/self.P8.out" -P 8 -d 5 -s 40 "$work/second.fa"
cmp "$work/self.out" "$work/self.P8.out" || { echo "tsan: -P 8 changes the self comparison"; exit 1; }
# Gapped statistics: the search on random texts runs its scan groups and assembly on threads too.
run "$work/gapped.out" -N -P 8 -g -d 3 "$work/first.fa" "$work/second.fa"
if [ -x "$build/tests/test_api" ]; then
  "$build/tests/test_api" --gtest_filter='Api.OneIndex*:Api.Errors*' >"$work/api.txt" 2>&1 ||
    { cat "$work/api.txt"; echo "tsan: the API's threaded search failed"; exit 1; }
fi
echo "tsan: no report, $(($(date +%s) - start)) s"
