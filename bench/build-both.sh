#!/usr/bin/env bash
# Builds one bench/ target natively and for Windows, both Release, quietly:
#   bench/build-both.sh <target>
# The programs land in $TV_BUILD/bench/native and $TV_BUILD/bench/win.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1
. "$root/scripts/env.sh"

cmake -S "$root/bench" -B "$TV_BUILD/bench/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$TV_BUILD/bench/native" --target "$target" -j4 >/dev/null
cmake -S "$root/bench" -B "$TV_BUILD/bench/win" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$TV_BUILD/bench/win" --target "$target" -j4 >/dev/null
