#!/usr/bin/env bash
# Configures and builds: ./scripts/build.sh [native] [win] [--target NAME]... [--configure-only]
# (both configurations when none is named; every target when none is named; --configure-only
# brings the build files up to date and builds nothing)
set -euo pipefail
. "$(dirname "$0")/env.sh"
jobs=$(nproc 2>/dev/null || echo 4)
configs=()
targets=()
configure_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --configure-only) configure_only=1 ;;
    --target) [ $# -ge 2 ] || { echo "--target needs a name" >&2; exit 2; }
              targets+=(--target "$2"); shift ;;
    *) configs+=("$1") ;;
  esac
  shift
done
[ ${#configs[@]} -gt 0 ] || configs=(native win)

for c in "${configs[@]}"; do
  dir=$TV_BUILD/$c
  case $c in
    native) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
    win)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/mingw-i686.cmake") ;;
    *) echo "unknown configuration: $c" >&2; exit 2 ;;
  esac
  # ./run.sh and ./test.sh may build the same tree at the same time: one waits for the other.
  mkdir -p "$dir"
  (
    flock 9
    if [ ! -f "$dir/CMakeCache.txt" ]; then
      cmake -S "$TV_ROOT" -B "$dir" "${args[@]}" >/dev/null
    elif [ ${#targets[@]} -gt 0 ] || [ "$configure_only" = 1 ]; then
      # A build of every target brings the build files up to date first; one of named
      # targets only does so after it has looked for them.
      cmake "$dir" >/dev/null
    fi
    [ "$configure_only" = 1 ] || cmake --build "$dir" -j"$jobs" "${targets[@]}"
  ) 9>"$dir/.build.lock"
done

# One CTest tree over both configurations: `ctest --test-dir build` runs (and -N lists) all.
printf 'subdirs("native" "win")\n' > "$TV_BUILD/CTestTestfile.cmake"
