#!/usr/bin/env bash
# Trigger benchmarks under Wine, by hand: bench/trigger_bench.sh [hotkey|window] [runs]
# (see trigger_bench.py), in the launcher benchmarks' set-up. Needs a built tree:
# ./scripts/build.sh win
exec env TV_BENCH_SCRIPT=trigger_bench.py "$(dirname "$0")/launcher_bench.sh" "$@"
