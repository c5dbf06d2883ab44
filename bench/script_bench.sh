#!/usr/bin/env bash
# The engine's goal programs as SCRIPT steps of the real launcher, paired with yabasic, by hand:
#   bench/script_bench.sh [rounds, default 10] [extra load, default 0]
# (see script_bench.py). Needs a built tree: ./scripts/build.sh win
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/need-yabasic.sh"
exec env TV_BENCH_SCRIPT=script_bench.py "$here/launcher_bench.sh" "$@"
