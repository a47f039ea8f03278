#!/usr/bin/env bash
# Builds Velmora Backup and starts it, with a profile when one is given:
#   ./run.sh                       the window, with the last profile used
#   ./run.sh ~/profiles/daily.pfl  opens, scans and synchronises that profile
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build build --target velmora velmora-cli
exec build/src/velmora "$@"
