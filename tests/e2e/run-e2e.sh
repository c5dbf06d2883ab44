#!/usr/bin/env bash
# Runs an end-to-end test script in our Wine environment: run-e2e.sh <script.py> [test...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/env.sh"
"$TV_ROOT/scripts/wine-setup.sh"
tv_ensure_display
wineserver -p >/dev/null 2>&1 || true
mkdir -p "$TV_BUILD/tmp"
script=$1
shift
exec /usr/bin/python3 "$here/$script" "$@"
