#!/usr/bin/env bash
# Runs a Windows program in our Wine environment: ./scripts/wine-run.sh prog.exe [args...]
# CTest uses it as the emulator of the cross build.
set -euo pipefail
. "$(dirname "$0")/env.sh"
"$TV_ROOT/scripts/wine-setup.sh"
tv_ensure_display
# A persistent server for the run: each program start is then quick.
wineserver -p >/dev/null 2>&1 || true
exec wine "$@"
