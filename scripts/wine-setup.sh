#!/usr/bin/env bash
# Creates the Wine prefix of the set-up (see env.sh) once, with a virtual desktop and quiet sound.
# Quick when the prefix is already there.
set -euo pipefail
. "$(dirname "$0")/env.sh"

stamp=$WINEPREFIX/.taskvane-ready
[ -f "$stamp" ] && exit 0

# Test programs started side by side may all find the prefix missing: one makes it.
mkdir -p "$tv_setup_dir"
exec 9>"$tv_setup_dir/wine-setup.lock"
flock 9
[ -f "$stamp" ] && exit 0

tv_ensure_display
rm -rf "$WINEPREFIX"
echo "Creating Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1 9>&-
wineserver -w 9>&-

cat > "$HOME/.asoundrc" <<'ALSA'
pcm.!default { type null }
ALSA

# One virtual desktop window: focus and window order behave the same on every run.
reg=$(mktemp --suffix=.reg)
cat > "$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"winemenubuilder.exe"=""
REG
wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 9>&-
wineserver -w 9>&-
rm -f "$reg"
touch "$stamp"
