#!/usr/bin/env bash
# Our BASIC engine against yabasic and /usr/bin/python3 on the same loops (basic_bench.py).
# By hand, not in CI:
#
#   bench/basic_bench.sh [rounds, default 5] [extra load, default 0]
#
# An extra load of N runs N `yes >/dev/null` beside the rounds (the machine's own load and
# the load average at each program's start and end are printed with its figures).
# Installs yabasic from Debian when it is missing, builds bench/ natively and for Windows
# (Release) and prints the median time of each, with the ratios of paired rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
extra=${2:-0}
. "$root/scripts/env.sh"

"$root/bench/need-yabasic.sh"
"$root/bench/build-both.sh" basic_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exec /usr/bin/python3 "$root/bench/basic_bench.py" "$work" "$rounds" "$extra" \
  "$TV_BUILD/bench/native/basic_bench" "$TV_BUILD/bench/win/basic_bench.exe" "$root/scripts/wine-run.sh"
