#!/bin/sh
# Synchronisation speed against cp -a and rsync -a (10,000 files of 4 KB, 20
# files of 50 MB), then a renamed folder of 2,000 files of 256 KB against a
# sync in step, medians of several runs in an optimised build.
#   bench/sync.sh [--dir FOLDER] [--runs N] [--small N] [--large N] [--large-mib N] [--only sync]
# For figures on two cores: taskset -c 0,1 bench/sync.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
# Without rsync (no network for the package, say) its column is left out.
"$root/scripts/install-deps.sh" --for-bench || echo "note: the benchmark's tools could not all be installed" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 sync_bench rename_bench velmora-cli >/dev/null
"$build/bench/sync_bench" "$@"
echo
# With sync memory: a renamed folder travels as a rename.
exec "$build/bench/rename_bench" "$build/src/velmora-cli" ${VELMORA_BENCH_DIR:+--dir "$VELMORA_BENCH_DIR"}
