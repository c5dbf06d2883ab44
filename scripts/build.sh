#!/usr/bin/env bash
# Configures and builds: ./scripts/build.sh [native] [win]  (both when none is named)
set -euo pipefail
. "$(dirname "$0")/env.sh"
jobs=$(nproc 2>/dev/null || echo 4)
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(native win)

for c in "${configs[@]}"; do
  dir=$TV_BUILD/$c
  case $c in
    native) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
    win)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/mingw-i686.cmake") ;;
    *) echo "unknown configuration: $c" >&2; exit 2 ;;
  esac
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$TV_ROOT" -B "$dir" "${args[@]}" >/dev/null
  fi
  cmake --build "$dir" -j"$jobs"
done

# One CTest tree over both configurations: `ctest --test-dir build` runs (and -N lists) all.
printf 'subdirs("native" "win")\n' > "$TV_BUILD/CTestTestfile.cmake"
