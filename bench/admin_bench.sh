#!/usr/bin/env bash
# The administrator on a large task file, by hand: bench/admin_bench.sh [tasks] [rounds]
# (defaults 10000 and 3). Needs a built tree: ./scripts/build.sh win. Runs in the tests' Wine
# set-up and writes its preferences there.
#   TV_BENCH_REFERENCE=<checkout>  also starts that checkout's Settings.exe (its build/win, built
#                                  with --target Settings) in the same rounds, to compare with
#   TV_BENCH_BUSY=<n>              runs n busy loops (yes >/dev/null) beside it for its whole length
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
cmake --build "$TV_BUILD/win" --target admin_bench >/dev/null
if [ -n "${TV_BENCH_REFERENCE:-}" ]; then
  export TV_BENCH_REFERENCE_SETTINGS=$TV_BENCH_REFERENCE/build/win/administrator/Settings.exe
  [ -f "$TV_BENCH_REFERENCE_SETTINGS" ] || { echo "no $TV_BENCH_REFERENCE_SETTINGS" >&2; exit 2; }
fi
. "$here/busy_loops.sh"
uptime
"$TV_ROOT/scripts/wine-run.sh" "$TV_BUILD/win/tests/win/admin_bench.exe" "$@"
uptime
