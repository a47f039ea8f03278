#!/usr/bin/env bash
# Scan benchmark: makes two trees, then times a headless scan of them against
# `find` listing the same trees with sizes and times, warm cache, and reports
# the peak memory of the scan process per file scanned.
#
#   bench/scan.sh [FILES-PER-SIDE=100000] [FOLDERS=1000] [RUNS=5]
#
# BUILD_DIR (default build-bench) is built in Release; BENCH_DIR (default a new
# folder under /tmp) receives the trees, which are removed at the end unless
# BENCH_KEEP=1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-100000}
folders=${2:-1000}
runs=${3:-5}
build=${BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 bench_make_trees bench_scan velmora-cli >/dev/null

work=${BENCH_DIR:-$(mktemp -d /tmp/velmora-bench-XXXXXX)}
cleanup() {
    if [[ "${BENCH_KEEP:-0}" != 1 ]]; then
        rm -rf "$work/SRC" "$work/TGT"
        rmdir "$work" 2>/dev/null || true
    fi
}
trap cleanup EXIT

if [[ ! -d "$work/SRC" ]]; then
    echo "making $files files per side in $folders folders under $work ..."
    "$build/bench/bench_make_trees" "$work" "$files" "$folders"
fi
scanned=$(find "$work/SRC" "$work/TGT" -type f | wc -l)

now() { echo "$EPOCHREALTIME"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The same scan as a user runs it, through velmora-cli.
profile="$work/bench.pfl"
rm -f "$profile"
"$build/src/velmora-cli" add-entry "$profile" --source "$work/SRC" --target "$work/TGT" >/dev/null

# Warm the cache.
find "$work/SRC" "$work/TGT" -printf '%P %s %T@\n' >/dev/null
"$build/bench/bench_scan" "$work/SRC" "$work/TGT" >/dev/null

find_times=()
scan_times=()
cli_times=()
rss_after=()
rss_before=()
for ((i = 0; i < runs; i++)); do
    start=$(now)
    find "$work/SRC" "$work/TGT" -printf '%P %s %T@\n' >/dev/null
    end=$(now)
    find_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
    line=$("$build/bench/bench_scan" "$work/SRC" "$work/TGT")
    scan_times+=("$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")")
    rss_before+=("$(sed -E 's/.*maxrss_before_kb=([0-9]+).*/\1/' <<<"$line")")
    rss_after+=("$(sed -E 's/.*maxrss_after_kb=([0-9]+).*/\1/' <<<"$line")")
    start=$(now)
    "$build/src/velmora-cli" scan "$profile" >/dev/null
    end=$(now)
    cli_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
done
echo "last run: $line"

find_median=$(printf '%s\n' "${find_times[@]}" | median)
scan_median=$(printf '%s\n' "${scan_times[@]}" | median)
cli_median=$(printf '%s\n' "${cli_times[@]}" | median)
after=$(printf '%s\n' "${rss_after[@]}" | median)
before=$(printf '%s\n' "${rss_before[@]}" | median)
awk -v files="$scanned" -v f="$find_median" -v s="$scan_median" -v c="$cli_median" -v a="$after" -v b="$before" -v runs="$runs" 'BEGIN {
    printf "files scanned (both sides):   %d\n", files
    printf "find, median of %d:            %.3f s\n", runs, f
    printf "scan, median of %d:            %.3f s\n", runs, s
    printf "ratio scan / find:            %.2f\n", s / f
    printf "velmora-cli scan, median:     %.3f s (ratio to find %.2f)\n", c, c / f
    printf "peak RSS of the scan process: %.1f MB (%.0f bytes per file)\n", a / 1024, a * 1024 / files
    printf "  of which before the scan:   %.1f MB; growth %.0f bytes per file\n", b / 1024, (a - b) * 1024 / files
}'

# Sync memory: the same trees through a second profile with memory on. Both
# profiles first synchronise the trees, so that both scans below see the same
# files in step; the first synchronisation with memory writes its record.
export XDG_STATE_HOME="$work/state"
rm -rf "$XDG_STATE_HOME"
memory_profile="$work/bench-memory.pfl"
cp "$profile" "$memory_profile"
"$build/src/velmora-cli" options "$memory_profile" --memory on >/dev/null
"$build/src/velmora-cli" sync "$profile" >/dev/null
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
sync_plain=$(timed "$build/src/velmora-cli" sync "$profile")
sync_first=$(timed "$build/src/velmora-cli" sync "$memory_profile")
plain_times=()
memory_times=()
for ((i = 0; i < runs; i++)); do
    plain_times+=("$(timed "$build/src/velmora-cli" scan "$profile")")
    memory_times+=("$(timed "$build/src/velmora-cli" scan "$memory_profile")")
done
plain_median=$(printf '%s\n' "${plain_times[@]}" | median)
memory_median=$(printf '%s\n' "${memory_times[@]}" | median)
database_bytes=$(du -cb "$XDG_STATE_HOME"/velmora/memory.sqlite* | tail -1 | cut -f1)
awk -v files="$scanned" -v p="$plain_median" -v m="$memory_median" -v sp="$sync_plain" -v sf="$sync_first" \
    -v db="$database_bytes" -v runs="$runs" 'BEGIN {
    printf "scan without memory, median of %d: %.3f s\n", runs, p
    printf "scan with memory, median of %d:    %.3f s (ratio %.2f)\n", runs, m, m / p
    printf "first sync with memory (record written): %.3f s; without memory %.3f s; difference %.3f s\n", sf, sp, sf - sp
    printf "record database: %.1f MB, %.0f bytes per file\n", db / 1048576, db / (files / 2)
}'
