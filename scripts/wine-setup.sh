#!/usr/bin/env bash
# Creates the Wine prefix of the set-up (see env.sh) once, with a virtual desktop and quiet sound.
# Quick when the prefix is already there.
set -euo pipefail
. "$(dirname "$0")/env.sh"

stamp=$WINEPREFIX/.taskvane-ready

# Wine's own fonts (package fonts-wine) in the prefix's Fonts folder, where Wine looks for them:
# Debian's Wine looks beside its data for a folder the package does not fill, and without Marlett
# the title bars draw "0 1 r" instead of their buttons. Checked on every run, so that a prefix
# made before the package came gets them too.
link_wine_fonts() {
  local f dir=$WINEPREFIX/drive_c/windows/Fonts
  [ -d "$dir" ] || return 0
  for f in /usr/share/wine/fonts/*; do
    [ -e "$f" ] && [ ! -e "$dir/${f##*/}" ] && ln -sf "$f" "$dir/" || true
  done
}
if [ -f "$stamp" ]; then
  link_wine_fonts
  exit 0
fi

# Test programs started side by side may all find the prefix missing: one makes it.
mkdir -p "$tv_setup_dir"
exec 9>"$tv_setup_dir/wine-setup.lock"
flock 9
if [ -f "$stamp" ]; then
  link_wine_fonts
  exit 0
fi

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
link_wine_fonts
touch "$stamp"
