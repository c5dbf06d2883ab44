# Sourced by the scripts: the private Wine environment of this checkout.
# TV_BUILD is the build folder (default ./build); everything Wine keeps lives under it.
#
# Two set-ups never share a Wine prefix (so neither a Wine server, nor registry values, nor
# window names), a home or a display, so the tests can neither stop nor reconfigure what
# ./run.sh started:
#   TV_SETUP=test (the default)  the tests: build/wineprefix, build/home, always an Xvfb of
#                                their own (they type and click, which must not reach the
#                                user's windows)
#   TV_SETUP=run                 ./run.sh: the same under build/run/ (or TV_RUN_SETUP), on
#                                the caller's display when there is one
TV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TV_ROOT
export TV_BUILD=${TV_BUILD:-$TV_ROOT/build}
export TV_SETUP=${TV_SETUP:-test}
case $TV_SETUP in
  test) tv_setup_dir=$TV_BUILD ;;
  run)  tv_setup_dir=${TV_RUN_SETUP:-$TV_BUILD/run} ;;
  *) echo "TV_SETUP must be test or run, not $TV_SETUP" >&2; return 2 ;;
esac
export WINEPREFIX=$tv_setup_dir/wineprefix
export WINEARCH=win32
export HOME=$tv_setup_dir/home
export LANG=en_US.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# Keep Wine from offering to install Mono and Gecko, which no program here uses.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Sound goes to ALSA's null device (see the .asoundrc that wine-setup.sh writes).
export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf
mkdir -p "$HOME"

# A display: this set-up's own Xvfb (started once, reused by later commands), or for the run
# set-up the caller's. TV_OWN_XVFB=1 marks a DISPLAY that is one of our Xvfbs, which another
# set-up started from it must not take for the caller's.
tv_xvfb_display_file=$tv_setup_dir/xvfb.display
TV_XVFB_STARTED=0
tv_ensure_display() {
  tv_own_display && return 0
  if [ "$TV_SETUP" = run ] && [ -n "${DISPLAY:-}" ] && [ "${TV_OWN_XVFB:-}" != 1 ]; then
    return 0
  fi
  mkdir -p "$tv_setup_dir"
  # Commands of one set-up started side by side (ctest -j) start one Xvfb between them.
  exec 8>"$tv_setup_dir/xvfb.lock"
  flock 8
  if tv_own_display; then
    exec 8>&-
    return 0
  fi
  # Xvfb picks a free display number itself and writes it once it accepts clients. In a session
  # of its own, so that a Ctrl-C meant for the script does not pull the display from under the
  # programs the script still has to end.
  local number_file=$tv_setup_dir/xvfb.number
  : > "$number_file"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 8>&- 9>&- &
  # A busy machine may take a while to bring it up: waited for as long as it lives, up to a
  # minute.
  local pid=$! i
  for i in $(seq 1 1200); do
    [ -s "$number_file" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  local n
  n=$(tr -dc 0-9 < "$number_file")
  rm -f "$number_file"
  if [ -z "$n" ] || ! kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    exec 8>&-
    echo "could not start Xvfb" >&2
    return 1
  fi
  echo ":$n $pid" > "$tv_xvfb_display_file"
  export DISPLAY=:$n TV_OWN_XVFB=1
  TV_XVFB_STARTED=1
  exec 8>&-
}

# True when this set-up's Xvfb runs; it becomes DISPLAY.
tv_own_display() {
  [ -f "$tv_xvfb_display_file" ] || return 1
  local d pid
  read -r d pid < "$tv_xvfb_display_file" || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  export DISPLAY=$d TV_OWN_XVFB=1
}

# True when a Wine server of this set-up's prefix runs.
tv_wineserver_running() {
  local p
  for p in /proc/[0-9]*; do
    case $(cat "$p/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
    tr '\0' '\n' 2>/dev/null < "$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# Stops this set-up's Wine server (and every program in it) and its Xvfb.
tv_stop_session() {
  wineserver -k >/dev/null 2>&1 || true
  tv_stop_xvfb
}

tv_stop_xvfb() {
  if [ -f "$tv_xvfb_display_file" ]; then
    local d pid
    read -r d pid < "$tv_xvfb_display_file" || true
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    rm -f "$tv_xvfb_display_file"
  fi
}
