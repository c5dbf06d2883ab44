#!/usr/bin/env bash
# Installs yabasic from Debian when it is missing (the benchmarks' yardstick).
set -euo pipefail
command -v yabasic >/dev/null && exit 0
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get install -y -qq --no-install-recommends yabasic >/dev/null
