#!/usr/bin/env bash
# Lays out the program folder dist/: the programs side by side, as they expect to be.
set -euo pipefail
. "$(dirname "$0")/env.sh"
dist=$TV_ROOT/dist
mkdir -p "$dist"
for exe in Taskvane.exe Settings.exe FireTask.exe TASKIDE.EXE; do
  src=$(find "$TV_BUILD/win" -maxdepth 3 -name "$exe" -type f 2>/dev/null | head -n 1)
  [ -n "$src" ] || continue
  cmp -s "$src" "$dist/$exe" && continue
  # A program may be running from here: it keeps its file, and the next start takes the new one.
  cp -f "$src" "$dist/.$exe.new"
  mv -f "$dist/.$exe.new" "$dist/$exe"
done
# The sample task file is for the first run only: the user's own tasks are never replaced.
[ -f "$dist/TASKS.TVD" ] || cp "$TV_ROOT/launcher/sample/TASKS.TVD" "$dist/TASKS.TVD"
# The text loaded before every script a task runs.
cmp -s "$TV_ROOT/basic/LEGACY.BAS" "$dist/LEGACY.BAS" || cp -f "$TV_ROOT/basic/LEGACY.BAS" "$dist/LEGACY.BAS"
# The keys of SEND steps, which Keystroke Reference points to while no help file is shipped.
cmp -s "$TV_ROOT/docs/keys.md" "$dist/keys.md" || cp -f "$TV_ROOT/docs/keys.md" "$dist/keys.md"
# The icon that task shortcuts and the tray point at.
cmp -s "$TV_ROOT/launcher/Taskvane.ico" "$dist/Taskvane.ico" || cp -f "$TV_ROOT/launcher/Taskvane.ico" "$dist/Taskvane.ico"
