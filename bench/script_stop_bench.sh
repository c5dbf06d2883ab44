#!/usr/bin/env bash
# How long a stop takes to end a script of heavy statements in the real launcher, by hand:
#   bench/script_stop_bench.sh [rounds, default 5] [extra load, default 0] [characters, default 2000000]
# (see script_stop_bench.py). Needs a built tree: ./scripts/build.sh win; TV_LAUNCHER_EXE may
# name another build's Taskvane.exe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec env TV_BENCH_SCRIPT=script_stop_bench.py "$here/launcher_bench.sh" "$@"
