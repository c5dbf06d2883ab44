#!/usr/bin/env bash
# The program folder that scripts/make-dist.sh lays out holds what the programs expect beside
# them: the four programs, LEGACY.BAS, the icon that shortcuts and the tray point at, the
# description of the keys that Keystroke Reference names, and the first run's TASKS.TVD. Run
# from a scratch copy of the scripts, building nothing: the programs come from this build
# folder. Usage: dist_layout.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tvdist.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/launcher/sample" "$scratch/basic" "$scratch/docs"
cp -r "$root/scripts" "$scratch/"
cp "$root/launcher/Taskvane.ico" "$scratch/launcher/"
cp "$root/launcher/sample/TASKS.TVD" "$scratch/launcher/sample/"
cp "$root/basic/LEGACY.BAS" "$scratch/basic/"
cp "$root/docs/keys.md" "$scratch/docs/"
TV_BUILD=$build "$scratch/scripts/make-dist.sh"
status=0
for f in Taskvane.exe Settings.exe FireTask.exe TASKIDE.EXE LEGACY.BAS Taskvane.ico keys.md TASKS.TVD; do
  [ -s "$scratch/dist/$f" ] || { echo "missing from the program folder: $f"; status=1; }
done
cmp -s "$root/launcher/Taskvane.ico" "$scratch/dist/Taskvane.ico" || { echo "Taskvane.ico differs"; status=1; }
exit $status
