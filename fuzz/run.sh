#!/usr/bin/env bash
# Runs the fuzz targets in parallel (one core each; there are four) for a given number of seconds each:
# first every kept regression input, then fuzzing from the seed corpus. New corpus entries and
# crash artifacts stay in the build directory; the committed corpus is only read.
#   fuzz/run.sh <build dir> <seconds> [target...]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)  # absolute: the command-line target works in its own directory
src=$PWD
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(loader cmdline search merge)

work=$build/fuzz-work
mkdir -p "$work"

# Per-target options: inputs large enough for the longest case each target has.
# The sanitizer runtime keeps about 1 kB per thread ever started: the targets that start
# threads get more room than the default 2 GB.
options() {
  case $1 in
    cmdline) echo "-max_len=20000" ;;
    loader) echo "-max_len=16384 -rss_limit_mb=4096" ;;
    search) echo "-max_len=1024 -rss_limit_mb=4096 -timeout=60 -dict=$src/fuzz/search.dict" ;;
    merge) echo "-max_len=16384 -dict=$src/fuzz/merge.dict" ;;
  esac
}

run_one() {
  local t=$1 bin=$build/fuzz/fuzz_$1 log=$work/$1.log
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  if [ -d $src/fuzz/regressions/$t ] && ! "$bin" -runs=0 -close_fd_mask=3 $src/fuzz/regressions/$t >"$log.regressions" 2>&1; then
    echo "fuzz_$t: a kept regression input fails, see $log.regressions"
    return 1
  fi
  # shellcheck disable=SC2046
  "$bin" -timeout=20 $(options "$t") -max_total_time="$seconds" -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
    "$work/$t/corpus" "$src/fuzz/corpus/$t" >"$log" 2>&1
  local rc=$?
  local runs cov
  runs=$(grep -a 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  cov=$(grep -a -o 'cov: [0-9]*' "$log" | tail -1)
  echo "fuzz_$t: ${runs:-?} runs in ${seconds}s, ${cov:-cov: ?}, status $rc"
  if [ $rc -ne 0 ]; then
    grep -a -m1 -A20 'ERROR\|fuzz check failed\|deadly signal\|timeout' "$log"
    ls "$work/$t/artifacts"
    return 1
  fi
}

failed=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
