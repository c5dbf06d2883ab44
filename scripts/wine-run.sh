#!/usr/bin/env bash
# Runs a Windows program in our Wine environment (the tests' set-up unless TV_SETUP=run):
#   ./scripts/wine-run.sh prog.exe [args...]
# CTest uses it as the emulator of the cross build.
set -euo pipefail
. "$(dirname "$0")/env.sh"
"$TV_ROOT/scripts/wine-setup.sh"
tv_ensure_display
# A persistent server for the run: each program start is then quick.
wineserver -p >/dev/null 2>&1 || true

# The first program of a Wine session starts Wine's own services, and they inherit its
# standard output. Were that CTest's pipe, CTest would wait for them to close it, long after
# the test ended. So the program writes to a file, which is shown when it ends.
mkdir -p "$TV_BUILD/tmp"
out=$(mktemp "$TV_BUILD/tmp/run.XXXXXX")
trap 'rm -f "$out"' EXIT
set +e
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
# 139 is the Unix loader itself dying of SIGSEGV, which Wine 8 does now and then when many
# programs start at once. A fault inside the Windows program never ends that way (Wine turns
# it into an exception and an exit code of its own), so the run is Wine's, not the program's:
# show what it printed and run it once more.
if [ $rc -eq 139 ]; then
    cat "$out"
    echo "wine-run: Wine's loader died of a signal (exit 139); running the program once more"
    wine "$@" >"$out" 2>&1 </dev/null
    rc=$?
fi
set -e
cat "$out"
exit $rc
