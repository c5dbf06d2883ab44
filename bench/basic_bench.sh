#!/usr/bin/env bash
# Our BASIC engine against /usr/bin/python3 on the same two loops: one million integer
# additions and 100,000 text concatenations. By hand, not in CI:
#
#   bench/basic_bench.sh [rounds, default 3]
#
# Builds bench/ natively and for Windows (Release) and prints the best time of each, with the
# ratio to Python's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
. "$root/scripts/env.sh"

"$root/bench/build-both.sh" basic_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exec /usr/bin/python3 "$root/bench/basic_bench.py" "$work" "$rounds" \
  "$TV_BUILD/bench/native/basic_bench" "$TV_BUILD/bench/win/basic_bench.exe" "$root/scripts/wine-run.sh"
