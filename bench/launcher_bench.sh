#!/usr/bin/env bash
# Launcher benchmarks under Wine, by hand: bench/launcher_bench.sh idle|delay [arguments]
# (see launcher_bench.py). Needs a built tree: ./scripts/build.sh win
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
"$TV_ROOT/scripts/wine-setup.sh"
tv_ensure_display
wineserver -p >/dev/null 2>&1 || true
mkdir -p "$TV_BUILD/tmp"
export TV_LAUNCHER_EXE=${TV_LAUNCHER_EXE:-$TV_BUILD/win/launcher/Taskvane.exe}
export TV_CLIENT_EXE=${TV_CLIENT_EXE:-$TV_BUILD/win/tools/tvclient.exe}
# Other benchmarks of the launcher (trigger_bench.sh) run their own script in the same set-up.
exec /usr/bin/python3 "$here/${TV_BENCH_SCRIPT:-launcher_bench.py}" "$@"
