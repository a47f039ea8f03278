#!/usr/bin/env bash
# Builds Velmora Backup and runs every test twice: an optimised build with
# warnings as errors, then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer without precompiled headers (so a source that
# misses an include fails). Tests run headless and in a temporary HOME.
# First it checks that no source includes a layer above its own and that the
# sources follow .clang-format; last, that the libFuzzer targets build and
# run (5 seconds each). A timed fuzzing campaign is scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --for-tests

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Line tables (-g1) are all a failing test's backtrace and the sanitizers'
# reports need, and both builds take a quarter less time than with full
# debugging information.
line_tables=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1")

echo "== Layers and formatting"
scripts/check-layers.sh
scripts/check-format.sh

echo "== Build (warnings are errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON "${line_tables[@]}" >/dev/null
cmake --build build -j "$jobs"
echo "== Tests"
(cd build && ctest -j "$jobs" --output-on-failure)

echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer, without precompiled headers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON \
      -DVELMORA_PCH=OFF -DVELMORA_BUILD_BENCH=OFF "${line_tables[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
echo "== Tests under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest -j "$jobs" --output-on-failure)

echo "== Fuzz targets with libFuzzer"
scripts/fuzz.sh 5
