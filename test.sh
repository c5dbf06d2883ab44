#!/usr/bin/env bash
# Installs what is missing, builds both configurations and runs every test through CTest, in
# the tests' own Wine set-up (see scripts/env.sh): what ./run.sh started is never touched.
# Arguments go to CTest (-R regex, -L label, ...). When they select tests of the native
# configuration only (-R native., -L native), only that configuration is built and no Wine
# set-up is made: those tests run no Windows program.
set -euo pipefail
cd "$(dirname "$0")"
export TV_SETUP=test
jobs=$(nproc 2>/dev/null || echo 4)
build=${TV_BUILD:-$PWD/build}

# How many tests the arguments select in a configured build folder (empty when CTest can't say).
selected() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -N "$@" 2>/dev/null | sed -n 's/^Total Tests: //p'
}

# True when the arguments select native tests and no test of the Windows configuration. The
# native configuration is built (its test cases are listed by running its programs); the
# Windows one's tests are listed from its build files, made in a scratch folder when this
# checkout has none yet, so that nothing of it is built.
only_native() {
  local n scratch= win=$build/win
  n=$(selected "$build/native" "$@")
  [ -n "$n" ] && [ "$n" -gt 0 ] || return 1
  if [ ! -f "$win/CMakeCache.txt" ]; then
    scratch=$(mktemp -d)
    win=$scratch/win
  fi
  TV_BUILD=${scratch:-$build} ./scripts/build.sh --configure-only win >/dev/null || n=
  [ -z "$n" ] || n=$(selected "$win" "$@")
  [ -z "$scratch" ] || rm -rf "$scratch"
  [ "$n" = 0 ]
}

./scripts/install-packages.sh
if [ $# -gt 0 ]; then
  ./scripts/build.sh native
  if only_native "$@"; then
    exec ctest --test-dir "$build/native" -j"$jobs" --output-on-failure "$@"
  fi
fi
./scripts/build.sh native win
. scripts/env.sh
./scripts/wine-setup.sh
tv_ensure_display
trap tv_stop_session EXIT
wineserver -p >/dev/null 2>&1 || true
ctest --test-dir "$TV_BUILD" -j"$jobs" --output-on-failure "$@"
