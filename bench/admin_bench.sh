#!/usr/bin/env bash
# The administrator on a large task file, by hand: bench/admin_bench.sh [tasks] [rounds]
# (defaults 10000 and 3). Needs a built tree: ./scripts/build.sh win. Runs in the tests' Wine
# set-up and writes its preferences there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
cmake --build "$TV_BUILD/win" --target admin_bench >/dev/null
uptime
exec "$TV_ROOT/scripts/wine-run.sh" "$TV_BUILD/win/tests/win/admin_bench.exe" "$@"
