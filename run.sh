#!/usr/bin/env bash
# Installs what is missing, builds the programs, lays out the program folder dist/, starts the
# launcher from there under Wine and follows its log. Ctrl-C stops following and ends the
# launcher.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-packages.sh
./scripts/build.sh win
. scripts/env.sh
./scripts/wine-setup.sh
./scripts/make-dist.sh
dist=$TV_ROOT/dist
echo "Program folder: $dist"

tv_ensure_display
wineserver -p >/dev/null 2>&1 || true
client=$TV_BUILD/win/tools/tvclient.exe
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
quiet() { "$@" >/dev/null 2>&1 </dev/null; }
# This folder's task file and log (the preferences may name others from an earlier run),
# processing on, the task-file lock free.
quiet wine "$client" prefs "TaskFile=$(winpath "$dist/TASKS.TVD")" "LogFile=$(winpath "$dist/TASKVANE.LOG")" LogEvents=1
quiet wine "$client" flag set Processing 1
quiet wine "$client" reg set IPC FileLocked dword:0

touch "$dist/TASKVANE.LOG"
(cd "$dist" && exec wine Taskvane.exe >"$dist/launcher.out" 2>&1 </dev/null) &
launcher=$!
stop() {
  trap - INT TERM
  if kill -0 "$launcher" 2>/dev/null; then
    echo
    echo "Ending the launcher"
    quiet wine "$client" dde Taskvane System KILLTASKVANE || true
    for _ in $(seq 1 50); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.2; done
    kill "$launcher" 2>/dev/null || true
  fi
  exit 0
}
trap stop INT TERM
sleep 2
if ! kill -0 "$launcher" 2>/dev/null; then
  echo "The launcher ended at once: is another one running? (see $dist/launcher.out)" >&2
  exit 1
fi
echo "Following $dist/TASKVANE.LOG (Ctrl-C ends)"
tail -n +1 -f "$dist/TASKVANE.LOG" --pid="$launcher" | sed -u 's/\r//g' || true
stop
