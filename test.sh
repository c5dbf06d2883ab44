#!/usr/bin/env bash
# Installs what is missing, builds both configurations and runs every test through CTest, in
# the tests' own Wine set-up (see scripts/env.sh): what ./run.sh started is never touched.
set -euo pipefail
cd "$(dirname "$0")"
export TV_SETUP=test
./scripts/install-packages.sh
./scripts/build.sh native win
. scripts/env.sh
./scripts/wine-setup.sh
tv_ensure_display
trap tv_stop_session EXIT
wineserver -p >/dev/null 2>&1 || true
ctest --test-dir "$TV_BUILD" -j"$(nproc 2>/dev/null || echo 4)" --output-on-failure "$@"
