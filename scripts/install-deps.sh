#!/usr/bin/env bash
# Installs, from Debian's packages, what a fresh machine lacks for a goal:
#   scripts/install-deps.sh build   the tool alone (compiler, CMake, Ninja, zlib)
#   scripts/install-deps.sh test    the whole test suite (adds GoogleTest, clang, test readers)
# Runs apt-get as root, or through sudo; installs nothing when everything is there.
set -euo pipefail
goal=${1:-build}

need=()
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
fi

if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing: ${need[*]}" >&2
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${need[@]}"
fi
