#!/usr/bin/env bash
# Builds the Debian package of Velmora Backup from an optimised build:
#   packaging/build-deb.sh        ->  build-deb/velmora_VERSION_ARCH.deb
# Install it with "sudo apt-get install ./build-deb/velmora_*.deb".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --for-package
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF \
      -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-deb
(cd build-deb && cpack -G DEB)
