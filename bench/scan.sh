#!/usr/bin/env bash
# Scan benchmark: for each size, makes two trees in folders of 100 files, then
# times headless scans of them against `find` listing the same trees with sizes
# and times, warm cache, the two taking turns, and reports the ratio to `find`
# and the peak memory of the scan per file scanned (the process's memory
# before the scan not counted), with sync memory off and on.
#
#   bench/scan.sh [FILES-PER-SIDE ...]        default: 100000 1000000
#
# RUNS (default 5) runs are made of each; medians are reported, with the load
# average of the machine before and after. BUILD_DIR (default build-bench) is
# built in Release; BENCH_DIR (default a new folder under /tmp) receives the
# trees, which are removed at the end unless BENCH_KEEP=1.
#
# Of every hundred files, one is newer on each side and one is on one side
# only (bench_make_trees). The first scans see these differences; then both
# profiles synchronise the trees, the one with sync memory writing its record,
# and the scans with memory off and on are compared on trees in step.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(100000 1000000)
runs=${RUNS:-5}
build=${BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 bench_make_trees bench_scan velmora-cli >/dev/null

work=${BENCH_DIR:-$(mktemp -d /tmp/velmora-bench-XXXXXX)}
mkdir -p "$work"
cleanup() {
    if [[ "${BENCH_KEEP:-0}" != 1 ]]; then
        for size in "${sizes[@]}"; do
            rm -rf "${work:?}/$size"
        done
        rm -rf "$work/state"
        rmdir "$work" 2>/dev/null || true
    fi
}
trap cleanup EXIT
# The sync memory's record goes here, never into the real home.
export XDG_STATE_HOME="$work/state"

now() { echo "$EPOCHREALTIME"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
field() { sed -E "s/.*$1=([0-9.]+).*/\\1/" <<<"$2"; }
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

# RUNS turns of find and of each scan given (a name, then bench_scan's
# arguments); prints one line per scan: its median seconds, ratio to find's
# median and bytes per file of the peak memory above the process's baseline.
measure() {
    local tree=$1 files=$2
    shift 2
    local names=() args=()
    while [[ $# -gt 0 ]]; do
        names+=("$1")
        args+=("$2")
        shift 2
    done
    local find_times=() i j line
    local -a times=() growth=()
    for ((i = 0; i < runs; i++)); do
        find_times+=("$(timed find "$tree/SRC" "$tree/TGT" -printf '%P %s %T@\n')")
        for j in "${!names[@]}"; do
            # shellcheck disable=SC2086
            line=$("$build/bench/bench_scan" ${args[$j]})
            times[$j]+="$(field seconds "$line") "
            growth[$j]+="$(($(field maxrss_after_kb "$line") - $(field maxrss_before_kb "$line"))) "
        done
    done
    local find_median
    find_median=$(printf '%s\n' "${find_times[@]}" | median)
    printf '  %-44s %7.3f s\n' "find, both trees with size and time" "$find_median"
    for j in "${!names[@]}"; do
        local s g
        s=$(tr ' ' '\n' <<<"${times[$j]}" | grep . | median)
        g=$(tr ' ' '\n' <<<"${growth[$j]}" | grep . | median)
        awk -v n="${names[$j]}" -v s="$s" -v f="$find_median" -v g="$g" -v files="$files" 'BEGIN {
            printf "  %-44s %7.3f s  ratio to find %.2f  memory %6.1f MB, %3.0f bytes per file\n", n, s, s / f, g / 1024, g * 1024 / files
        }'
    done
}

cli=$build/src/velmora-cli
for size in "${sizes[@]}"; do
    tree=$work/$size
    folders=$((size / 100 > 0 ? size / 100 : 1))
    if [[ ! -d "$tree/SRC" ]]; then
        echo "making $size files per side in $folders folders under $tree ..."
        "$build/bench/bench_make_trees" "$tree" "$size" "$folders"
    fi
    scanned=$(find "$tree/SRC" "$tree/TGT" -type f | wc -l)
    profile=$tree/plain.pfl
    memory_profile=$tree/memory.pfl
    rm -f "$profile" "$memory_profile"
    "$cli" add-entry "$profile" --source "$tree/SRC" --target "$tree/TGT" >/dev/null
    cp "$profile" "$memory_profile"
    "$cli" options "$memory_profile" --memory on >/dev/null

    # Write the new trees out first: the kernel's writeback of a million new
    # files would otherwise take CPU time from the first runs. Then warm the cache.
    sync
    find "$tree/SRC" "$tree/TGT" -printf '%P %s %T@\n' >/dev/null
    "$build/bench/bench_scan" "$tree/SRC" "$tree/TGT" >/dev/null

    echo
    echo "== $size files a side ($scanned files in all, folders of 100), medians of $runs runs =="
    echo "load average before: $(load)"
    echo "trees as made (2 % of the files listed on each side):"
    measure "$tree" "$scanned" "scan, sync memory off" "$tree/SRC $tree/TGT"

    # The first synchronisation brings the trees in step; the one with sync
    # memory then writes its record of them.
    # Each run ends with a flush of the file system; the trees just made, or
    # the run before, are written out first so that it waits for its own copies.
    sync
    sync_plain=$(timed "$cli" sync "$profile")
    sync
    sync_first=$(timed "$cli" sync "$memory_profile")
    echo "trees in step (nothing listed):"
    measure "$tree" "$scanned" "scan, sync memory off" "--profile $profile" \
        "scan, sync memory on" "--profile $memory_profile"
    plain_times=()
    memory_times=()
    for ((i = 0; i < runs; i++)); do
        plain_times+=("$(timed "$cli" scan "$profile")")
        memory_times+=("$(timed "$cli" scan "$memory_profile")")
    done
    plain_median=$(printf '%s\n' "${plain_times[@]}" | median)
    memory_median=$(printf '%s\n' "${memory_times[@]}" | median)
    database_bytes=$(du -cb "$XDG_STATE_HOME"/velmora/memory.sqlite* | tail -1 | cut -f1)
    awk -v files="$scanned" -v p="$plain_median" -v m="$memory_median" -v sp="$sync_plain" -v sf="$sync_first" \
        -v db="$database_bytes" 'BEGIN {
        printf "  velmora-cli scan, memory off / on:            %.3f s / %.3f s (ratio %.2f)\n", p, m, m / p
        printf "  first sync with memory (record written):      %.3f s; the first sync without memory %.3f s\n", sf, sp
        printf "  record database:                              %.1f MB, %.0f bytes per file\n", db / 1048576, db / (files / 2)
    }'
    # What .velmoraignore costs: 20 patterns of the usual kinds, none of
    # which matches these trees, against none, the two taking turns; then
    # patterns that leave 90 % of the files out (9 of the 10 top folders).
    patterns=$'node_modules/\n.git/\n*.swp\n~$*\n*.tmp\nbuild/\n.cache/\n__pycache__/\n*.pyc\n.DS_Store\nThumbs.db\n*.o\n*.log\ndist/\ntarget/\n.idea/\n*.bak\n*~\n.#*\n/out/'
    ignore_times() {
        local -a without=() with=()
        for ((i = 0; i < runs; i++)); do
            rm -f "$tree/SRC/.velmoraignore" "$tree/TGT/.velmoraignore"
            without+=("$(field seconds "$("$build/bench/bench_scan" --profile "$profile")")")
            printf '%s\n' "$1" >"$tree/SRC/.velmoraignore"
            cp -p "$tree/SRC/.velmoraignore" "$tree/TGT/.velmoraignore"
            with+=("$(field seconds "$("$build/bench/bench_scan" --profile "$profile")")")
        done
        rm -f "$tree/SRC/.velmoraignore" "$tree/TGT/.velmoraignore"
        local a b
        a=$(printf '%s\n' "${without[@]}" | median)
        b=$(printf '%s\n' "${with[@]}" | median)
        awk -v a="$a" -v b="$b" -v n="$2" 'BEGIN { printf "  %-44s %7.3f s against %.3f s without: ratio %.2f\n", n, b, a, b / a }'
    }
    echo "what .velmoraignore costs (trees in step, memory off):"
    ignore_times "$patterns" "scan with 20 patterns that match nothing"
    ignore_times "/group-[0-8]/" "scan with 90 % of the files left out"
    echo "load average after: $(load)"
    rm -rf "$XDG_STATE_HOME"
    if [[ "${BENCH_KEEP:-0}" != 1 ]]; then
        rm -rf "$tree"
    fi
done
