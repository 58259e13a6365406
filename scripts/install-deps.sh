#!/usr/bin/env bash
# Installs, from Debian's packages, what a fresh machine lacks for a goal:
#   scripts/install-deps.sh build   the tool alone (compiler, CMake, Ninja, zlib)
#   scripts/install-deps.sh test    the whole test suite (adds GoogleTest, clang, and the readers
#                                   of the standard formats: samtools, bedtools, Biopython for
#                                   Debian's python3, maf-convert, bcftools; groff for the manual page,
#                                   xmllint and rsvg-convert for the dot plot; snakemake, Slurm
#                                   and munge for the workflow; pybind11, Python's headers and
#                                   pytest for the Python module)
# Runs apt-get as root, or through sudo; installs nothing when everything is there.
# DEPS_ROOT (default /) is where the file checks look: a throw-away root in the tests.
set -euo pipefail
goal=${1:-build}
root=${DEPS_ROOT:-}

need=()
readers=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f "$root/usr/include/zlib.h" ] || need+=(zlib1g-dev)
command -v gzip >/dev/null || need+=(gzip)
if [ "$goal" = test ]; then
  [ -f "$root/usr/include/gtest/gtest.h" ] || need+=(libgtest-dev)
  [ -x "$root/usr/bin/clang++" ] || need+=(clang)
  compgen -G "$root"'/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-14-dev)
  # The readers of the standard formats, without their large recommended packages (BLAST+).
  command -v samtools >/dev/null || readers+=(samtools)
  command -v bedtools >/dev/null || readers+=(bedtools)
  command -v maf-convert >/dev/null || readers+=(last-align)
  command -v bcftools >/dev/null || readers+=(bcftools)
  [ -x "$root/usr/bin/python3" ] && "$root/usr/bin/python3" -c 'import Bio' 2>/dev/null ||
    readers+=(python3-biopython)
  command -v groff >/dev/null || readers+=(groff-base)
  command -v xmllint >/dev/null || readers+=(libxml2-utils)
  command -v rsvg-convert >/dev/null || readers+=(librsvg2-bin)
  # The workflow test's engine, likewise without its recommends (about 200 packages), and the
  # one-node Slurm cluster that its cluster test starts.
  command -v snakemake >/dev/null || readers+=(snakemake)
  command -v slurmctld >/dev/null && command -v slurmd >/dev/null || readers+=(slurm-wlm)
  command -v munged >/dev/null || readers+=(munge)
  # The Python module (built for Debian's python3) and its tests.
  [ -f "$root/usr/include/pybind11/pybind11.h" ] || readers+=(python3-pybind11)
  compgen -G "$root"'/usr/include/python3*/Python.h' >/dev/null || readers+=(python3-dev)
  [ -x "$root/usr/bin/python3" ] && "$root/usr/bin/python3" -c 'import pytest' 2>/dev/null ||
    readers+=(python3-pytest)
fi

if [ $((${#need[@]} + ${#readers[@]})) -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      { echo "as root, or with sudo, install: ${need[*]} ${readers[*]}" >&2; exit 1; }
    SUDO="sudo"
  fi
  echo "installing: ${need[*]} ${readers[*]}" >&2
  $SUDO apt-get update -qq
  [ ${#need[@]} -eq 0 ] || $SUDO apt-get install -y -qq "${need[@]}"
  [ ${#readers[@]} -eq 0 ] || $SUDO apt-get install -y -qq --no-install-recommends "${readers[@]}"
fi
