#!/usr/bin/env bash
# Installs, from Debian's packages, what a fresh machine lacks for a goal:
#   scripts/install-deps.sh build   the tool alone (compiler, CMake, Ninja, zlib)
#   scripts/install-deps.sh test    the whole test suite (adds GoogleTest, clang, and the readers
#                                   of the standard formats: samtools, bedtools, Biopython for
#                                   Debian's python3, maf-convert)
# Runs apt-get as root, or through sudo; installs nothing when everything is there.
set -euo pipefail
goal=${1:-build}

need=()
readers=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
command -v gzip >/dev/null || need+=(gzip)
if [ "$goal" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -x /usr/bin/clang++ ] || need+=(clang)
  compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-14-dev)
  # The readers of the standard formats, without their large recommended packages (BLAST+).
  command -v samtools >/dev/null || readers+=(samtools)
  command -v bedtools >/dev/null || readers+=(bedtools)
  command -v maf-convert >/dev/null || readers+=(last-align)
  [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import Bio' 2>/dev/null || readers+=(python3-biopython)
  command -v groff >/dev/null || need+=(groff-base)
  command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
  command -v xmllint >/dev/null || need+=(libxml2-utils)
fi

if [ $((${#need[@]} + ${#readers[@]})) -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing: ${need[*]} ${readers[*]}" >&2
  $SUDO apt-get update -qq
  [ ${#need[@]} -eq 0 ] || $SUDO apt-get install -y -qq "${need[@]}"
  [ ${#readers[@]} -eq 0 ] || $SUDO apt-get install -y -qq --no-install-recommends "${readers[@]}"
fi
