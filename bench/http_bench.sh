#!/usr/bin/env bash
# HTTP GET of a 200 MB file from nginx on loopback, in one run: TinetHTTP under Wine, a bare
# Winsock loop under Wine, and curl (native). By hand, not in CI:
#
#   bench/http_bench.sh [rounds, default 3]
#
# Builds the Windows configuration (scripts/build.sh win) and bench/http_bench.exe beside it,
# starts the HTTP test servers (tests/servers/with_http_servers.py: nginx with a 200 MB file
# under a configuration in the build folder), checks every download byte for byte and prints
# the best time of each and the ratios. TV_BENCH_FORCE=1 has the bare loops force their file
# to disk before they close it and adds curl's file forced to disk (sync FILE, timed) to curl's
# time: the same work as TinetHTTP, which forces a download before it replaces LocalFile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}

"$root/scripts/build.sh" win
. "$root/scripts/env.sh"
out=$TV_BUILD/bench-http
mkdir -p "$out"
i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root" \
  "$root/bench/http_bench.cpp" -o "$out/http_bench.exe" -static -static-libgcc -static-libstdc++ \
  "$TV_BUILD/win/internet/libinternet.a" "$TV_BUILD/win/classlib/libclasslib.a" \
  -luser32 -lgdi32 -lshell32 -ladvapi32 -lwsock32

export root rounds out
exec /usr/bin/python3 "$root/tests/servers/with_http_servers.py" --workdir "$TV_BUILD/peers" -- bash -c '
set -euo pipefail
src=$TV_HTTP_ROOT/$TV_HTTP_BIG
url=http://127.0.0.1:$TV_HTTP_PORT/$TV_HTTP_BIG
size_mb=$(( $(stat -c %s "$src") / 1048576 ))
work=$(mktemp -d "$out/run.XXXXXX")
trap "rm -rf $work" EXIT
winwork="Z:${work//\//\\}"
# One run to start the Wine session and warm the caches.
"$root/scripts/wine-run.sh" "$out/http_bench.exe" component "$TV_HTTP_PORT" "/$TV_HTTP_BIG" "$winwork\\warm.bin" >/dev/null

srcwin="Z:${src//\//\\}"
printf "%s MB from nginx on 127.0.0.1, HTTP/1.0 GET to a file%s, %s paired rounds (load: %s)\n\n" \
  "$size_mb" "${TV_BENCH_FORCE:+ forced to disk by every way}" "$rounds" "$(cut -d" " -f1-3 /proc/loadavg)"
printf "%-6s %10s %10s %10s %10s %12s %10s %6s\n" round TinetHTTP "bare 64K" "bare 1M" curl "vs bare 1M" "vs curl" load
# A round: the component and both bare loops back to back in one Wine process (their order
# turning from round to round), then curl. The load is the one-minute load average as the
# round starts.
for i in $(seq "$rounds"); do
  load=$(cut -d" " -f1 /proc/loadavg)
  read -r c w m < <("$root/scripts/wine-run.sh" "$out/http_bench.exe" pairs 1 "$TV_HTTP_PORT" "/$TV_HTTP_BIG" "$winwork" "$srcwin" "$i" | tail -1)
  rm -f "$work/down.bin"
  sync
  n=$(curl -s -0 -o "$work/down.bin" -w "%{time_total}\n" "$url")
  if [ -n "${TV_BENCH_FORCE:-}" ]; then
    s0=$(date +%s.%N); sync "$work/down.bin"; s1=$(date +%s.%N)
    n=$(awk -v t="$n" -v a="$s0" -v b="$s1" "BEGIN { printf \"%.3f\", t + b - a }")
  fi
  cmp -s "$work/down.bin" "$src" || { echo "curl download differs" >&2; exit 1; }
  # Against the best bare loop, the 1 MB one (the faster of the two in a round would favour
  # the bare loops: the lesser of two noisy times is too short on average).
  awk -v i="$i" -v c="$c" -v w="$w" -v m="$m" -v n="$n" -v l="$load" "BEGIN {
    printf \"%-6s %10.3f %10.3f %10.3f %10.3f %12.2f %10.2f %6s\n\", i, c, w, m, n, m / c, n / c, l }"
done | tee "$work/rounds"
echo
printf "load over the rounds: %s to %s\n" "$(awk "{ print \$8 }" "$work/rounds" | sort -n | head -1)" \
  "$(awk "{ print \$8 }" "$work/rounds" | sort -n | tail -1)"
awk "{ c[NR] = \$2; b[NR] = \$4; n[NR] = \$5 }
  END {
    bc = c[1]; bb = b[1]; bn = n[1]
    for (i = 2; i <= NR; i++) { if (c[i] < bc) bc = c[i]; if (b[i] < bb) bb = b[i]; if (n[i] < bn) bn = n[i] }
    printf \"best of each: TinetHTTP %.3f s, bare 1M loop %.3f s, curl %.3f s: %.2f of the bare loop, %.2f of curl\n\", bc, bb, bn, bb / bc, bn / bc
  }" "$work/rounds"
median() { sort -n | awk "{ v[NR] = \$1 } END { printf \"%.2f\", v[int((NR + 1) / 2)] }"; }
printf "median of the paired ratios: %s of the best bare loop (1 MB reads, 4 MB buffer), %s of curl\n" \
  "$(awk "{ print \$6 }" "$work/rounds" | median)" "$(awk "{ print \$7 }" "$work/rounds" | median)"
'
