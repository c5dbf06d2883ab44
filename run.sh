#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests), lays out the program folder
# dist/ and runs the launcher from there under Wine, in a set-up of its own under build/run/
# (Wine prefix and server, registry, display) that the tests never touch. Prints what the
# launcher adds to its log and the text of every message box it shows, as a terminal shows
# neither; the administrator (Settings.exe) shows the task list beside it. Ctrl-C, SIGTERM or
# SIGHUP ends the administrator and the launcher, then the Wine server and the Xvfb that
# this run started.
# Exit code: 0 when ended on request or when the launcher ended by itself with 0; 1 when the
# launcher ended during start-up or another one already runs.
set -euo pipefail
cd "$(dirname "$0")"
export TV_SETUP=run
say() { echo "run.sh: $*"; }
# Wine programs run in a session of their own: a Ctrl-C on the terminal reaches run.sh alone,
# which then ends them in order.
quiet() { setsid "$@" >/dev/null 2>&1 </dev/null; }

say "installing what is missing"
./scripts/install-packages.sh
say "building the programs"
./scripts/build.sh win --target programs
. scripts/env.sh
./scripts/make-dist.sh
dist=$TV_ROOT/dist
client=$TV_BUILD/win/tools/tvclient.exe
log=$dist/TASKVANE.LOG
boxes=$tv_setup_dir/boxes.txt
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# What this run started, so that it stops that and nothing else (another ./run.sh may share
# the Wine server and the display).
started_xvfb=0
started_server=0
launcher=
admin=
watcher=
followers=()

finish() {
  local rc=$?
  trap '' INT TERM HUP
  if [ -n "$admin" ] && kill -0 "$admin" 2>/dev/null; then
    say "ending the administrator"
    quiet wine "$client" dde Settings System SHUTDOWN || true
    local j
    for j in $(seq 1 50); do kill -0 "$admin" 2>/dev/null || break; sleep 0.2; done
    kill "$admin" 2>/dev/null || true
  fi
  if [ -n "$launcher" ] && kill -0 "$launcher" 2>/dev/null; then
    say "ending the launcher"
    quiet wine "$client" dde Taskvane System KILLTASKVANE || true
    local i
    for i in $(seq 1 50); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.2; done
    kill "$launcher" 2>/dev/null || true
  fi
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  if [ "$started_server" = 1 ]; then
    say "stopping the Wine server"
    wineserver -k >/dev/null 2>&1 </dev/null || true
  fi
  if [ "$started_xvfb" = 1 ]; then
    say "stopping Xvfb"
    tv_stop_xvfb
  fi
  # The followers end with what they follow; let them print the last lines.
  [ ${#followers[@]} -eq 0 ] || wait "${followers[@]}" 2>/dev/null || true
  exit "$rc"
}
trap finish EXIT
# Asked to end (by its own process id or the terminal): that is a success.
trap 'exit 0' INT TERM HUP

say "preparing the Wine set-up in $tv_setup_dir"
tv_ensure_display
started_xvfb=$TV_XVFB_STARTED
tv_wineserver_running || started_server=1
./scripts/wine-setup.sh
wineserver -p >/dev/null 2>&1 </dev/null || true
if [ "${TV_OWN_XVFB:-}" = 1 ]; then
  say "display $DISPLAY (an Xvfb: nobody sees it, so run.sh answers start-up message boxes)"
else
  say "display $DISPLAY"
fi

if quiet wine "$client" waitwin TfrmMain "Taskvane Task Service" appear 0; then
  say "a launcher already runs in this set-up (another ./run.sh?): not starting a second one" >&2
  exit 1
fi

say "starting the launcher from $dist"
# This folder's task file and log (the preferences may name others from an earlier run),
# processing on, the task-file lock free.
quiet wine "$client" prefs "TaskFile=$(winpath "$dist/TASKS.TVD")" "LogFile=$(winpath "$log")" LogEvents=1
quiet wine "$client" flag set Processing 1
quiet wine "$client" reg set IPC FileLocked dword:0
touch "$log"
log_from=$(($(stat -c %s "$log") + 1))
: > "$boxes"
(cd "$dist" && exec setsid wine Taskvane.exe >"$dist/launcher.out" 2>&1 </dev/null) &
launcher=$!

# Every message box the launcher shows, as it appears, and what it adds to its log.
(exec setsid wine "$client" boxes Taskvane.exe 2000000000 >"$boxes" 2>/dev/null </dev/null) &
watcher=$!
# A box's further lines start with a TAB: they go on under its first one.
tail -n +1 -f "$boxes" --pid="$watcher" |
  sed -u 's/\r//g; /^\t/{s/^\t/run.sh:     /;b}; s/\t/: /; s/^/run.sh: the launcher shows a message box: /' &
followers+=($!)
# By its name: a log that is replaced or deleted and made again is followed on.
tail -c +"$log_from" -F "$log" --pid="$launcher" 2>/dev/null | sed -u 's/\r//g' &
followers+=($!)

# Start-up is over when the main window is there; a box before it means the launcher will not
# start. Nobody can answer a box on an Xvfb, so run.sh takes the way out for the user.
# Boxes shown so far: the lines that start one (its further lines start with a TAB).
boxes_shown() { grep -c -v $'^\t' "$boxes" || true; }
started=0
answered=0
while kill -0 "$launcher" 2>/dev/null; do
  if quiet wine "$client" waitwin TfrmMain "Taskvane Task Service" appear 500; then
    started=1
    break
  fi
  # Each box once: one that was answered may still stand for a moment before it closes.
  if [ "${TV_OWN_XVFB:-}" = 1 ] && [ "$(boxes_shown)" -gt "$answered" ]; then
    if quiet wine "$client" box "" dismiss 0; then
      answered=$((answered + 1))
      say "closed it with No (or OK): nobody sees this display"
    fi
  fi
done

if [ "$started" = 0 ]; then
  set +e
  wait "$launcher"
  rc=$?
  set -e
  if [ -s "$boxes" ]; then
    # The box says why; the exit code adds nothing when it is 0.
    if [ "$rc" = 0 ]; then
      say "the launcher did not start: see its message above" >&2
    else
      say "the launcher did not start: see its message above (exit code $rc)" >&2
    fi
  else
    say "the launcher ended during start-up (exit code $rc) without a message: is another one running in this set-up? Its output: $dist/launcher.out" >&2
  fi
  exit 1
fi

# The administrator beside it, so that the user sees the task list (a first run's launcher may
# have started one already; a second one ends at once).
say "starting the administrator (Settings.exe)"
(cd "$dist" && exec setsid wine Settings.exe >"$dist/settings.out" 2>&1 </dev/null) &
admin=$!

say "the launcher runs; its log follows ($log). Ctrl-C ends it."
set +e
wait "$launcher"
rc=$?
set -e
say "the launcher ended (exit code $rc)"
exit "$rc"
