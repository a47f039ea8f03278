#!/usr/bin/env bash
# Builds the Debian package of Velmora Backup from an optimised build:
#   packaging/build-deb.sh        ->  build-deb/velmora_VERSION_ARCH.deb
# Install it with "sudo apt-get install ./build-deb/velmora_*.deb".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --for-package
# Debian's build flags with all of its hardening: _FORTIFY_SOURCE, the stack
# protector, PIE, and a read-only relocation table bound at start (relro,
# bind-now). CMake reads no CPPFLAGS, so they go with the compiler's flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF \
      -DVELMORA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-deb
(cd build-deb && cpack -G DEB)
# What Debian's own checker finds in it; none of its errors or warnings may stay.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning build-deb/velmora_*.deb
fi
