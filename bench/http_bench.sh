#!/usr/bin/env bash
# HTTP GET of a 200 MB file from nginx on loopback, in one run: TinetHTTP under Wine, a bare
# Winsock loop under Wine, and curl (native). By hand, not in CI:
#
#   bench/http_bench.sh [rounds, default 3]
#
# Builds the Windows configuration (scripts/build.sh win) and bench/http_bench.exe beside it,
# starts the HTTP test servers (tests/servers/with_http_servers.py: nginx with a 200 MB file
# under a configuration in the build folder), checks every download byte for byte and prints
# the best time of each and the ratios.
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

best() { sort -n | head -1; }
wine_way() {  # component|winsock -> seconds
  for i in $(seq "$rounds"); do
    rm -f "$work/down.bin"
    t=$("$root/scripts/wine-run.sh" "$out/http_bench.exe" "$1" "$TV_HTTP_PORT" "/$TV_HTTP_BIG" "$winwork\\down.bin")
    cmp -s "$work/down.bin" "$src" || { echo "$1 download differs" >&2; exit 1; }
    echo "${t%% *}"
  done | best
}
curl_way() {
  for i in $(seq "$rounds"); do
    rm -f "$work/cdown.bin"
    curl -s -0 -o "$work/cdown.bin" -w "%{time_total}\n" "$url"
    cmp -s "$work/cdown.bin" "$src" || { echo "curl download differs" >&2; exit 1; }
  done | best
}
mbps() { awk -v mb="$size_mb" -v s="$1" "BEGIN { printf \"%.1f\", mb * 1.048576 / s }"; }

component=$(wine_way component)
winsock=$(wine_way winsock)
native=$(curl_way)
printf "%s MB from nginx on 127.0.0.1, HTTP/1.0 GET to a file, best of %s\n\n" "$size_mb" "$rounds"
printf "%-32s %9s %9s\n" "" "seconds" "MB/s"
printf "%-32s %9s %9s\n" "TinetHTTP (Wine)" "$component" "$(mbps $component)"
printf "%-32s %9s %9s\n" "bare Winsock loop, 64 KB (Wine)" "$winsock" "$(mbps $winsock)"
printf "%-32s %9s %9s\n" "curl (native)" "$native" "$(mbps $native)"
echo
awk -v c="$component" -v w="$winsock" -v n="$native" "BEGIN {
  printf \"TinetHTTP reaches %.2f of the bare loop and %.2f of curl\n\", w / c, n / c }"
'
