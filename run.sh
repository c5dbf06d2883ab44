#!/usr/bin/env bash
# Installs what is missing, builds the programs and lays out the program folder dist/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-packages.sh
./scripts/build.sh win
. scripts/env.sh
./scripts/wine-setup.sh
./scripts/make-dist.sh
echo "Program folder: $TV_ROOT/dist"
