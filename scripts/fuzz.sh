#!/usr/bin/env bash
# A timed fuzzing campaign, run on request (the test command only replays the
# committed corpus, in faults/tst_fault_inputs):
#   scripts/fuzz.sh [SECONDS]
# Fuzzes the readers of profile files and of the settings store: builds the
# project with clang, its fuzz targets (fuzz/) with libFuzzer and the whole
# core with AddressSanitizer and UBSan, in build-fuzz/, then runs each for
# SECONDS (default 45) from the committed seed corpus. A crash, a hang (10 s on one input), a leak or a broken check (see
# fuzz/FuzzChecks.h) fails the run; the input that did it is kept under
# build-fuzz/fuzz-failures and its path printed: add it to fuzz/regressions.
# Exits 77 without clang's runtime.
set -euo pipefail

source=$(realpath "$(dirname "$0")/..")
"$source/scripts/install-deps.sh" --for-fuzz
seconds=${1:-45}
build="$source/build-fuzz"
fuzz_build="$build/targets"
mkdir -p "$build"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "SKIP: clang++ is not installed (scripts/install-deps.sh --for-fuzz installs it)"
  exit 77
fi
runtime=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)
if [[ ! -f "$runtime" ]]; then
  echo "SKIP: clang's libFuzzer runtime is missing (package libclang-rt-14-dev)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Building the fuzz targets in $fuzz_build"
# The project's own build, so the targets link the core as the programs do.
if ! cmake -S "$source" -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_CXX_FLAGS="-g -O1" -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF \
      >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  exit 1
fi
cmake --build "$fuzz_build" -j "$(nproc)" --target ProfileFuzzer SettingsFuzzer

# The targets must write nowhere but their own temporary folder: a private,
# empty home shows any stray write.
home="$work/home"
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
       XDG_CACHE_HOME="$home/.cache"
# A saved profile is recorded as trusted in the state folder: that write is
# the program's own and is kept beside the home, which must stay empty.
mkdir -p "$work/state"
export XDG_STATE_HOME="$work/state"

failed=0
run_target() { # target, corpus name, longest input
  local target=$1 corpus=$2 max_len=$3
  local scratch="$work/corpus-$corpus" log="$work/$target.log"
  mkdir -p "$scratch"
  # Seeds are read from the committed corpus; what the run finds goes to scratch.
  if "$fuzz_build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/$target-" \
       "$scratch" "$source/fuzz/corpus/$corpus" >"$log" 2>&1; then
    local runs rate added
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    added=$(find "$scratch" -type f | wc -l)
    echo "$target: $runs inputs in ${seconds}s ($rate per second), $added new inputs kept, no fault"
  else
    failed=1
    tail -n 60 "$log"
    local kept
    for kept in "$work/$target"-*; do
      [[ -e "$kept" ]] || continue
      mkdir -p "$build/fuzz-failures"
      cp "$kept" "$build/fuzz-failures/"
      echo "FAIL: $target: the input is kept as $build/fuzz-failures/$(basename "$kept")"
    done
  fi
}

run_target ProfileFuzzer profile 8192
run_target SettingsFuzzer settings 4096

if [[ -n "$(find "$home" -mindepth 1 -not -type d -print -quit)" ]]; then
  echo "FAIL: the fuzz targets wrote into the home folder:"
  find "$home" -mindepth 1
  failed=1
fi
exit "$failed"
