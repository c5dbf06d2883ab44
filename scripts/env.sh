# Sourced by the scripts: the private Wine environment of this checkout.
# TV_BUILD is the build folder (default ./build); everything Wine keeps lives under it.
TV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TV_ROOT
export TV_BUILD=${TV_BUILD:-$TV_ROOT/build}
export WINEPREFIX=$TV_BUILD/wineprefix
export WINEARCH=win32
export HOME=$TV_BUILD/home
export LANG=en_US.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# Keep Wine from offering to install Mono and Gecko, which no program here uses.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Sound goes to ALSA's null device (see the .asoundrc that wine-setup.sh writes).
export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf
mkdir -p "$HOME"

# A display: the caller's, or our own Xvfb (started once, reused by later commands).
tv_xvfb_display_file=$TV_BUILD/xvfb.display
tv_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && [ "${TV_OWN_XVFB:-}" != 1 ]; then
    return 0
  fi
  if [ -f "$tv_xvfb_display_file" ]; then
    local d pid
    read -r d pid < "$tv_xvfb_display_file"
    if kill -0 "$pid" 2>/dev/null; then
      export DISPLAY=$d TV_OWN_XVFB=1
      return 0
    fi
  fi
  local n
  for n in $(seq 90 130); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 9>&- &
    local pid=$!
    local i
    for i in $(seq 1 100); do
      [ -e /tmp/.X11-unix/X$n ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null && [ -e /tmp/.X11-unix/X$n ]; then
      echo ":$n $pid" > "$tv_xvfb_display_file"
      export DISPLAY=:$n TV_OWN_XVFB=1
      return 0
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

# Stops what tv_ensure_display and the Wine session started.
tv_stop_session() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -f "$tv_xvfb_display_file" ]; then
    local d pid
    read -r d pid < "$tv_xvfb_display_file"
    kill "$pid" 2>/dev/null || true
    rm -f "$tv_xvfb_display_file"
  fi
}
