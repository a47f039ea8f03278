#!/bin/sh
# Synchronisation speed against cp -a and rsync -a (10,000 files of 4 KB, 20
# files of 50 MB), medians of several runs in an optimised build.
#   bench/sync.sh [--dir FOLDER] [--runs N] [--small N] [--large N] [--large-mib N] [--only sync]
# For figures on two cores: taskset -c 0,1 bench/sync.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
# Without rsync (no network for the package, say) its column is left out.
"$root/scripts/install-deps.sh" --for-bench || echo "note: the benchmark's tools could not all be installed" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 sync_bench >/dev/null
exec "$build/bench/sync_bench" "$@"
