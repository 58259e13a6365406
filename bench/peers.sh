#!/usr/bin/env bash
# Whole runs of drav beside peer tools on the same inputs: CPU seconds (user + system), wall
# seconds and peak memory of each, and drav's CPU over LAST's (index + search).
#   bench/peers.sh [build dir]
# Inputs: the Klebsiella pair and a planted pair of 2 x 4 Mbp with 1,200 copies (bench/planted.py,
# seed 1). Peers, from Debian's packages (installed when missing, with apt-get): LAST (lastdb +
# lastal -P1; HOXD70 scores on the planted pair, NEAR seeds on Klebsiella), blastn (1 thread) and
# minimap2 -x asm20 (1 thread). PEERS_PLANTED_LEN / PEERS_PLANTED_COPIES shrink the planted pair;
# PEERS_ONLY=planted or kleb runs one input. PEERS_VS=BINARY also runs a second drav (say, the
# previous release) on the same inputs in the same invocation, for a paired figure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
data=${DRAV_DATA:-$here/../shared/data}
plen=${PEERS_PLANTED_LEN:-4000000}
pcopies=${PEERS_PLANTED_COPIES:-1200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need() {  # command package
  command -v "$1" > /dev/null && return 0
  if command -v apt-get > /dev/null; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y -qq "$2" > /dev/null 2>&1 || true
  fi
  command -v "$1" > /dev/null || { echo "peers.sh: $1 ($2) not available, skipped" >&2; return 1; }
}
have_last=0 have_blast=0 have_mm=0
need lastal last-align && need lastdb last-align && have_last=1
need blastn ncbi-blast+ && need makeblastdb ncbi-blast+ && have_blast=1
need minimap2 minimap2 && have_mm=1

# measure NAME CMD...: appends "cpu wall peak_kb" of one command to $work/NAME.
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%U %S %e %M' -o "$work/t" "$@" > "$work/out" 2> "$work/err" ||
    { echo "peers.sh: failed: $*" >&2; cat "$work/err" >&2; return 1; }
  awk '{ printf "%.3f %.3f %d\n", $1 + $2, $3, $4 }' "$work/t" >> "$work/$name"
}
# total NAME: "cpu wall peak_mb" summed over the steps (peak: the largest step).
total() {
  awk '{ c += $1; w += $2; if ($3 > m) m = $3 } END { printf "%.2f %.2f %.0f", c, w, m / 1024 }' "$work/$1"
}
row() {  # label NAME
  read -r c w m <<< "$(total "$2")"
  printf '  %-22s cpu %8.2f s   wall %8.2f s   peak %6d MB' "$1" "$c" "$w" "$m"
  if [ "$2" != last ] && [ -s "$work/last" ]; then
    printf '   cpu / LAST %6.2f' "$(echo "$c / $(total last | cut -d' ' -f1)" | bc -l)"
  fi
  printf '\n'
}

run_input() {  # title first second lastdb-options lastal-options
  local title=$1 a=$2 b=$3 dbopt=$4 alopt=$5
  rm -f "$work/drav" "$work/vs" "$work/last" "$work/blast" "$work/mm"
  measure drav "$build/drav" "$a" "$b"
  [ -n "${PEERS_VS:-}" ] && measure vs "$PEERS_VS" "$a" "$b"
  if [ $have_last = 1 ]; then
    # shellcheck disable=SC2086
    measure last lastdb -P1 $dbopt "$work/db" "$a"
    # shellcheck disable=SC2086
    measure last lastal -P1 $alopt "$work/db" "$b"
  fi
  if [ $have_blast = 1 ]; then
    measure blast makeblastdb -dbtype nucl -in "$a" -out "$work/bdb"
    measure blast blastn -num_threads 1 -outfmt 6 -db "$work/bdb" -query "$b"
  fi
  [ $have_mm = 1 ] && measure mm minimap2 -t 1 -c -x asm20 "$a" "$b"
  echo "$title"
  row drav drav
  [ -n "${PEERS_VS:-}" ] && row "drav (PEERS_VS)" vs
  [ $have_last = 1 ] && row "LAST (lastdb+lastal)" last
  [ $have_blast = 1 ] && row "blastn" blast
  [ $have_mm = 1 ] && row "minimap2 -x asm20" mm
  return 0
}

only=${PEERS_ONLY:-}
if [ -z "$only" ] || [ "$only" = planted ]; then
  python3 "$here/bench/planted.py" "$work/pl" --len-a "$plen" --len-b "$plen" --copies "$pcopies" --seed 1
  run_input "planted pair 2 x $plen, $pcopies copies" "$work/pl/a.fa" "$work/pl/b.fa" "" "-p HOXD70"
fi
if [ -z "$only" ] || [ "$only" = kleb ]; then
  zcat "$data/kleb_hs11286.fa.gz" > "$work/kleb1.fa"
  zcat "$data/kleb_mgh78578.fa.gz" > "$work/kleb2.fa"
  run_input "Klebsiella pair" "$work/kleb1.fa" "$work/kleb2.fa" "-uNEAR" ""
fi
