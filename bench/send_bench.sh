#!/usr/bin/env bash
# How long a SEND step takes to type 1,000 characters into tools/testwin.exe under Wine, and
# whether all of them arrive. By hand, not in CI:
#
#   bench/send_bench.sh [characters, default 1000] [rounds, default 3]
#
# Builds the Windows configuration (scripts/build.sh win), then runs send_bench.py in the
# project's Wine environment: the real launcher in a run folder of its own types through a
# task's SEND step, started by its DDE macro. Results: send_bench.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" win
. "$root/scripts/env.sh"
"$root/scripts/wine-setup.sh"
tv_ensure_display
wineserver -p >/dev/null 2>&1 || true
mkdir -p "$TV_BUILD/tmp"
export TV_LAUNCHER_EXE=$TV_BUILD/win/launcher/Taskvane.exe
export TV_CLIENT_EXE=$TV_BUILD/win/tools/tvclient.exe
export TV_TESTWIN_EXE=$TV_BUILD/win/tools/testwin.exe
exec /usr/bin/python3 "$root/bench/send_bench.py" "$@"
