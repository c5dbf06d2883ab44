#!/usr/bin/env bash
# Throughput of TinetFTP under Wine against curl, on the same file and the same vsftpd on
# loopback, in one run. By hand, not in CI:
#
#   bench/ftp_bench.sh [size in MB, default 200] [rounds, default 3]
#
# Builds the Windows configuration (scripts/build.sh win) and bench/ftp_bench.exe beside it,
# installs curl when it is missing, starts the test servers (tests/servers/with_ftp_servers.py)
# and times, for each round: download and upload with TinetFTP in passive and in active mode,
# and download and upload with curl (passive). Prints the best time of each and the ratio of
# TinetFTP's throughput to curl's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-200}
rounds=${2:-3}

if ! command -v curl >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get install -y -qq --no-install-recommends curl >/dev/null
fi

"$root/scripts/build.sh" win
. "$root/scripts/env.sh"
out=$TV_BUILD/bench-ftp
mkdir -p "$out"
i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root" \
  "$root/bench/ftp_bench.cpp" -o "$out/ftp_bench.exe" -static -static-libgcc -static-libstdc++ \
  "$TV_BUILD/win/internet/libinternet.a" "$TV_BUILD/win/classlib/libclasslib.a" \
  -luser32 -lgdi32 -lshell32 -ladvapi32

# The rest runs with the servers up; the inner script gets the ports in its environment.
export root size_mb rounds out
exec /usr/bin/python3 "$root/tests/servers/with_ftp_servers.py" -- bash -c '
set -euo pipefail
pub=$TV_FTP_VSFTPD_ROOT/pub
port=$TV_FTP_VSFTPD_PORT
work=$(mktemp -d)
trap "rm -rf $work" EXIT
head -c $((size_mb * 1024 * 1024)) /dev/urandom > "$pub/bench.bin"
chmod 644 "$pub/bench.bin"
cp "$pub/bench.bin" "$work/source.bin"
winwork=$(winepath -w "$work" 2>/dev/null || echo "Z:${work//\//\\}")
# One run to start the Wine session and warm the caches.
"$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" download pub/bench.bin "NUL" >/dev/null

best() { sort -n | head -1; }
tv() {  # direction mode -> seconds
  local dir=$1 mode=$2 t
  for i in $(seq "$rounds"); do
    rm -f "$pub/up_$i.bin" "$work/down.bin"
    if [ "$dir" = download ]; then
      t=$("$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" download pub/bench.bin "$winwork\\down.bin" "$mode")
      cmp -s "$work/down.bin" "$work/source.bin" || { echo "TinetFTP download differs" >&2; exit 1; }
    else
      t=$("$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" upload "pub/up_$i.bin" "$winwork\\source.bin" "$mode")
      cmp "$pub/up_$i.bin" "$work/source.bin" >&2 || { ls -l "$pub" >&2; echo "TinetFTP upload differs ($mode)" >&2; exit 1; }
    fi
    echo "${t%% *}"
  done | best
}
cu() {  # direction -> seconds
  local dir=$1
  for i in $(seq "$rounds"); do
    rm -f "$pub/cup_$i.bin" "$work/cdown.bin"
    if [ "$dir" = download ]; then
      curl -s --ftp-pasv --disable-epsv -o "$work/cdown.bin" -w "%{time_total}\n" "ftp://127.0.0.1:$port/pub/bench.bin"
      cmp -s "$work/cdown.bin" "$work/source.bin" || { echo "curl download differs" >&2; exit 1; }
    else
      curl -s --ftp-pasv --disable-epsv -T "$work/source.bin" -w "%{time_total}\n" "ftp://127.0.0.1:$port/pub/cup_$i.bin"
      cmp -s "$pub/cup_$i.bin" "$work/source.bin" || { echo "curl upload differs" >&2; exit 1; }
    fi
  done | best
}
mbps() { awk -v mb="$size_mb" -v s="$1" "BEGIN { printf \"%.1f\", mb * 1.048576 / s }"; }

printf "%s MB through vsftpd on 127.0.0.1, best of %s\n\n" "$size_mb" "$rounds"
printf "%-28s %9s %9s\n" "" "seconds" "MB/s"
declare -A T
for dir in download upload; do
  for mode in passive active; do
    T[tv_${dir}_$mode]=$(tv $dir $mode)
    printf "%-28s %9s %9s\n" "TinetFTP $dir ($mode)" "${T[tv_${dir}_$mode]}" "$(mbps ${T[tv_${dir}_$mode]})"
  done
  T[curl_$dir]=$(cu $dir)
  printf "%-28s %9s %9s\n" "curl $dir (passive)" "${T[curl_$dir]}" "$(mbps ${T[curl_$dir]})"
done
echo
for dir in download upload; do
  awk -v a="${T[curl_$dir]}" -v b="${T[tv_${dir}_passive]}" -v d=$dir \
    "BEGIN { printf \"%s: TinetFTP (passive) reaches %.2f of curl'\''s throughput\n\", d, a / b }"
done
'
