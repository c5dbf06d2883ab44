#!/usr/bin/env bash
# Throughput of the text codecs, natively and under Wine, against coreutils base64 and Python's
# binascii and quopri, on the same file in one run. By hand, not in CI:
#
#   bench/codec_bench.sh [size in MB, default 100] [rounds, default 3]
#
# Builds bench/ natively and for Windows (Release), writes a file of random bytes and times
# file-to-file encoding and decoding with each, best of the rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-100}
rounds=${2:-3}
. "$root/scripts/env.sh"

"$root/bench/build-both.sh" codec_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((size_mb * 1024 * 1024)) /dev/urandom > "$work/plain.bin"
exec /usr/bin/python3 "$root/bench/codec_bench.py" "$work" "$rounds" \
  "$TV_BUILD/bench/native/codec_bench" "$TV_BUILD/bench/win/codec_bench.exe" "$root/scripts/wine-run.sh"
