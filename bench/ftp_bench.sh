#!/usr/bin/env bash
# Throughput of TinetFTP under Wine against curl and against a bare Win32 loop, on the same
# file and the same vsftpd on loopback, in one run. By hand, not in CI:
#
#   bench/ftp_bench.sh [size in MB, default 200] [rounds, default 5]
#
# TV_BENCH_FORCE=1 has the bare loop force a download to disk before it closes the file, and
# adds curl's file forced to disk (sync FILE, timed) to curl's time: the same work as TinetFTP,
# which forces a download before it replaces LocalFile.
#
# Builds the Windows configuration (scripts/build.sh win) and, beside it, ftp_bench.exe
# (TinetFTP, and the bare loop of ftp_bare_loop.h: blocking Winsock calls, 1 MB pieces, 4 MB
# socket buffers) and ftp_bench_bare.exe (the bare loop alone), installs curl when it is
# missing, starts the test servers (tests/servers/with_ftp_servers.py) and runs paired rounds.
# In each round, for each direction and mode, TinetFTP and the bare loop move the file back to
# back in one Wine process (the first of the two turning from round to round), so that a busy
# moment of the machine hits them alike; curl moves it once per direction. Prints the median
# time of each and TinetFTP's throughput as a share of curl's and of the bare loop's (the
# median of the rounds' shares).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-200}
rounds=${2:-5}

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
  -luser32 -lgdi32 -lshell32 -ladvapi32 -lws2_32
i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNOMINMAX -DWIN32_LEAN_AND_MEAN \
  "$root/bench/ftp_bench_bare.cpp" -o "$out/ftp_bench_bare.exe" -static -static-libgcc -static-libstdc++ \
  -lws2_32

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
winpub="Z:${pub//\//\\}"
# One run to start the Wine session and warm the caches.
"$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" download pub/bench.bin "$winwork\\warm.bin" >/dev/null
rm -f "$work/warm.bin"

pair() {  # direction mode round -> "<TinetFTP> <bare loop>" seconds, each transfer checked
  sync
  if [ "$1" = download ]; then
    "$root/scripts/wine-run.sh" "$out/ftp_bench.exe" pairs 1 "$port" download pub/bench.bin "$winwork\\down.bin" \
      "$winpub\\bench.bin" "$2" "$3" | tail -1
    rm -f "$work/down.bin"
  else
    "$root/scripts/wine-run.sh" "$out/ftp_bench.exe" pairs 1 "$port" upload "pub/up_$3.bin" "$winwork\\source.bin" \
      "$winpub\\up_$3.bin" "$2" "$3" | tail -1
  fi
}
curl_one() {  # direction round -> seconds
  local t
  rm -f "$pub/up_$2.bin" "$work/down.bin"
  sync
  if [ "$1" = download ]; then
    t=$(curl -s --ftp-pasv --disable-epsv -o "$work/down.bin" -w "%{time_total}" "ftp://127.0.0.1:$port/pub/bench.bin")
    t=$(forced "$t" "$work/down.bin")
    cmp -s "$work/down.bin" "$work/source.bin" || { echo "curl moved the file wrongly" >&2; exit 1; }
  else
    t=$(curl -s --ftp-pasv --disable-epsv -T "$work/source.bin" -w "%{time_total}" "ftp://127.0.0.1:$port/pub/up_$2.bin")
    cmp -s "$pub/up_$2.bin" "$work/source.bin" || { echo "curl moved the file wrongly" >&2; exit 1; }
    rm -f "$pub/up_$2.bin"
  fi
  printf "%.4f\n" "$t"
}
# The time of curl, with its download forced to disk when TV_BENCH_FORCE is set.
forced() {  # seconds file -> seconds
  [ -n "${TV_BENCH_FORCE:-}" ] || { echo "$1"; return; }
  local s0 s1
  s0=$(date +%s.%N); sync "$2"; s1=$(date +%s.%N)
  awk -v t="$1" -v a="$s0" -v b="$s1" "BEGIN { printf \"%.4f\", t + b - a }"
}
median() { sort -n | awk "{ v[NR] = \$1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }"; }
mbps() { awk -v mb="$size_mb" -v s="$1" "BEGIN { printf \"%.0f\", mb * 1.048576 / s }"; }

# A row a round: the load as the round starts, then per direction the component and the bare
# loop in passive mode, the same in active mode, and curl.
echo "round load | download: tv_p bare_p tv_a bare_a curl | upload: tv_p bare_p tv_a bare_a curl"
for i in $(seq "$rounds"); do
  row="$(cut -d" " -f1 /proc/loadavg)"
  for dir in download upload; do
    # Curl goes first in every other round: no contender is always first after a pause.
    c=""; (( i % 2 )) && c=$(curl_one $dir "$i")
    p=$(pair $dir passive "$i"); a=$(pair $dir active "$i")
    [ -n "$c" ] || c=$(curl_one $dir "$i")
    row+=" $p $a $c"
  done
  echo "$i $row" | tee -a "$work/table"
done
echo

# Columns of the table: round load, then download tv_p bare_p tv_a bare_a curl, upload the same.
column() { awk -v c="$1" "{ print \$c }" "$work/table"; }
printf "%s MB through vsftpd on 127.0.0.1, median of %s paired rounds, load %s to %s\n\n" "$size_mb" "$rounds" \
  "$(column 2 | sort -n | head -1)" "$(column 2 | sort -n | tail -1)"
printf "%-36s %9s %9s\n" "" "seconds" "MB/s"
names=("TinetFTP (passive)" "bare Win32 loop (passive)" "TinetFTP (active)" "bare Win32 loop (active)" "curl (passive)")
for d in 0 1; do
  dir=download; [ $d = 1 ] && dir=upload
  for k in 0 1 2 3 4; do
    m=$(column $((3 + 5 * d + k)) | median)
    printf "%-36s %9s %9s\n" "${names[$k]} $dir" "$m" "$(mbps "$m")"
  done
done
echo
# Shares are medians of the shares of single rounds: a busy moment of the machine weighs on
# both sides of a round alike.
share() {  # column of the other, column of TinetFTP -> median of (other / TinetFTP)
  awk -v a="$1" -v b="$2" "{ print \$a / \$b }" "$work/table" | median
}
for d in 0 1; do
  dir=download; [ $d = 1 ] && dir=upload
  base=$((3 + 5 * d))
  printf "%-8s TinetFTP (passive): %.2f of curl, %.2f of the bare loop in the same mode\n" $dir \
    "$(share $((base + 4)) $base)" "$(share $((base + 1)) $base)"
  printf "%-8s TinetFTP (active): %.2f of curl, %.2f of the bare loop in the same mode\n" $dir \
    "$(share $((base + 4)) $((base + 2)))" "$(share $((base + 3)) $((base + 2)))"
done
'
