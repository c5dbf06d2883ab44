#!/usr/bin/env bash
# Throughput of TinetFTP under Wine against curl and against a bare Win32 loop, on the same
# file and the same vsftpd on loopback, in one run. By hand, not in CI:
#
#   bench/ftp_bench.sh [size in MB, default 200] [rounds, default 5]
#
# Builds the Windows configuration (scripts/build.sh win) and, beside it, ftp_bench.exe
# (TinetFTP) and ftp_bench_bare.exe (blocking Winsock calls, 1 MB pieces, 4 MB socket buffers,
# passive and active), installs curl when it is missing, starts the test servers
# (tests/servers/with_ftp_servers.py) and runs paired rounds: in each round every contender moves the file once, back to back, so that a busy
# moment of the machine hits them alike. Prints the median time of each and TinetFTP's
# throughput as a share of curl's and of the bare loop's (the median of the rounds' shares).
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
  -luser32 -lgdi32 -lshell32 -ladvapi32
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
# One run to start the Wine session and warm the caches.
"$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" download pub/bench.bin "$winwork\\warm.bin" >/dev/null
rm -f "$work/warm.bin"

check() {  # file -> fails unless it is the source
  cmp -s "$1" "$work/source.bin" || { echo "$2 moved the file wrongly" >&2; exit 1; }
}
one() {  # contender direction round -> seconds
  local who=$1 dir=$2 i=$3 t
  rm -f "$pub/up_$i.bin" "$work/down.bin"
  # What the contender before wrote goes to the disk now, not in the middle of this one.
  sync
  case $who-$dir in
    tv_passive-download|tv_active-download)
      t=$("$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" download pub/bench.bin "$winwork\\down.bin" "${who#tv_}")
      check "$work/down.bin" "TinetFTP" ;;
    tv_passive-upload|tv_active-upload)
      t=$("$root/scripts/wine-run.sh" "$out/ftp_bench.exe" "$port" upload "pub/up_$i.bin" "$winwork\\source.bin" "${who#tv_}")
      check "$pub/up_$i.bin" "TinetFTP" ;;
    bare_passive-download|bare_active-download)
      t=$("$root/scripts/wine-run.sh" "$out/ftp_bench_bare.exe" "$port" download pub/bench.bin "$winwork\\down.bin" "${who#bare_}")
      check "$work/down.bin" "the bare loop" ;;
    bare_passive-upload|bare_active-upload)
      t=$("$root/scripts/wine-run.sh" "$out/ftp_bench_bare.exe" "$port" upload "pub/up_$i.bin" "$winwork\\source.bin" "${who#bare_}")
      check "$pub/up_$i.bin" "the bare loop" ;;
    curl-download)
      t=$(curl -s --ftp-pasv --disable-epsv -o "$work/down.bin" -w "%{time_total}" "ftp://127.0.0.1:$port/pub/bench.bin")
      check "$work/down.bin" "curl" ;;
    curl-upload)
      t=$(curl -s --ftp-pasv --disable-epsv -T "$work/source.bin" -w "%{time_total}" "ftp://127.0.0.1:$port/pub/up_$i.bin")
      check "$pub/up_$i.bin" "curl" ;;
  esac
  echo "${t%% *}"
}
median() { sort -n | awk "{ v[NR] = \$1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }"; }
mbps() { awk -v mb="$size_mb" -v s="$1" "BEGIN { printf \"%.0f\", mb * 1.048576 / s }"; }

contenders="tv_passive tv_active curl bare_passive bare_active"
declare -A times
order=($contenders)
loads=""
printf "%-6s %6s  %-36s %-36s\n" round load "download: tv_p tv_a curl bare_p bare_a" "upload: tv_p tv_a curl bare_p bare_a"
for i in $(seq "$rounds"); do
  # The one-minute load average as the round starts.
  load=$(cut -d" " -f1 /proc/loadavg)
  loads+="$load "
  declare -A this=()
  for dir in download upload; do
    # Each round starts with the next contender: none is always first after a pause.
    for k in "${!order[@]}"; do
      who=${order[$(( (i + k) % ${#order[@]} ))]}
      this[$who-$dir]=$(one $who $dir $i)
      times[$who-$dir]+="${this[$who-$dir]} "
    done
  done
  printf "%-6s %6s  %-36s %-36s\n" "$i" "$load" \
    "${this[tv_passive-download]} ${this[tv_active-download]} ${this[curl-download]} ${this[bare_passive-download]} ${this[bare_active-download]}" \
    "${this[tv_passive-upload]} ${this[tv_active-upload]} ${this[curl-upload]} ${this[bare_passive-upload]} ${this[bare_active-upload]}"
done
echo

name() { case $1 in tv_passive) echo "TinetFTP (passive)";; tv_active) echo "TinetFTP (active)";;
         curl) echo "curl (passive)";; bare_passive) echo "bare Win32 loop (passive)";;
         bare_active) echo "bare Win32 loop (active)";; esac; }
printf "%s MB through vsftpd on 127.0.0.1, median of %s paired rounds, load %s to %s\n\n" "$size_mb" "$rounds" \
  "$(echo $loads | tr " " "\n" | sort -n | head -1)" "$(echo $loads | tr " " "\n" | sort -n | tail -1)"
printf "%-36s %9s %9s   %s\n" "" "seconds" "MB/s" "(each round)"
declare -A med
for dir in download upload; do
  for who in $contenders; do
    med[$who-$dir]=$(echo ${times[$who-$dir]} | tr " " "\n" | median)
    printf "%-36s %9s %9s   (%s)\n" "$(name $who) $dir" "${med[$who-$dir]}" "$(mbps ${med[$who-$dir]})" "${times[$who-$dir]% }"
  done
done
echo
# Shares are medians of the shares of single rounds: a busy moment of the machine weighs on
# both sides of a round alike.
share() {  # other-contender mode direction -> median of (time of the other / time of TinetFTP)
  local a=(${times[$1-$3]}) b=(${times[tv_$2-$3]}) i
  for i in "${!a[@]}"; do awk -v x="${a[$i]}" -v y="${b[$i]}" "BEGIN { print x / y }"; done | median
}
for dir in download upload; do
  for mode in passive active; do
    printf "%-8s TinetFTP (%s): %.2f of curl, %.2f of the bare loop in the same mode\n" \
      $dir $mode "$(share curl $mode $dir)" "$(share bare_$mode $mode $dir)"
  done
done
'
