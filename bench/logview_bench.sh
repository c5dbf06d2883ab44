#!/usr/bin/env bash
# The log viewer on a large log, by hand: bench/logview_bench.sh [megabytes] [rounds] (defaults
# 100 and 3). Needs a built tree: ./scripts/build.sh win. Runs in the tests' Wine set-up.
#   TV_BENCH_REFERENCE=<checkout>  also runs that checkout's logview_bench.exe (its build/win,
#                                  built with --target logview_bench) after each round of this one
#   TV_BENCH_BUSY=<n>              runs n busy loops (yes >/dev/null) beside it for its whole length
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
cmake --build "$TV_BUILD/win" --target logview_bench >/dev/null
reference=
if [ -n "${TV_BENCH_REFERENCE:-}" ]; then
  reference=$TV_BENCH_REFERENCE/build/win/tests/win/logview_bench.exe
  [ -f "$reference" ] || { echo "no $reference" >&2; exit 2; }
fi
. "$here/busy_loops.sh"
megabytes=${1:-100}
rounds=${2:-3}
for round in $(seq 1 "$rounds"); do
  uptime
  echo "== this checkout, round $round"
  "$TV_ROOT/scripts/wine-run.sh" "$TV_BUILD/win/tests/win/logview_bench.exe" "$megabytes" 1 | grep -E '^ +1 '
  if [ -n "$reference" ]; then
    echo "== reference, round $round"
    "$TV_ROOT/scripts/wine-run.sh" "$reference" "$megabytes" 1 | grep -E '^ +1 '
    # An older build leaves its log behind: a gigabyte a run.
    rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/tvlogbench.*
  fi
done
uptime
