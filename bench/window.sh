#!/usr/bin/env bash
# Window benchmark: the real window's unattended run (started with a profile,
# it scans and synchronises, then stays open) against `velmora-cli sync` of the
# same profile on the same trees, the two taking turns, each run on freshly
# made trees. The window tells the end of its run by a desktop notification; a
# stand-in notification service on a private session bus notes when it came.
#
#   bench/window.sh [FILES-PER-SIDE=100000]
#
# Two cases: trees where 2 % of each side's files are listed (newer or on one
# side only), and a first synchronisation into an empty target, which lists
# and copies 99 % of the source's files. RUNS (default 5) runs of each;
# medians are reported, and the median of each run's ratio to the velmora-cli
# run of its round with the range that holds its true value with 95 %
# confidence (from 6 runs on), each program's CPU time, and the load average
# before and after. CASES
# (default "rescan first") picks the cases to run. OTHER_WINDOW names another
# build of the window program (an earlier commit's, say) that takes its turn
# after each run of this one, for a before and after in the same run.
#
# Runs under a virtual X server (xvfb-run, from Debian's xvfb) when there is
# one, else on Qt's offscreen platform; needs dbus-run-session (dbus-daemon).
# scripts/install-deps.sh --for-bench installs both. BUILD_DIR (default
# build-bench) is built in Release; BENCH_DIR (default a new folder under /tmp)
# receives the trees, removed at the end unless BENCH_KEEP=1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-100000}
runs=${RUNS:-5}
build=${BUILD_DIR:-$root/build-bench}

if [[ "${VELMORA_WINDOW_BENCH_INNER:-0}" != 1 ]]; then
    command -v dbus-run-session >/dev/null || {
        echo "dbus-run-session is missing: scripts/install-deps.sh --for-bench" >&2
        exit 1
    }
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" -j2 bench_make_trees bench_notification_listener velmora velmora-cli >/dev/null
    export VELMORA_WINDOW_BENCH_INNER=1
    if command -v xvfb-run >/dev/null; then
        exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$0" "$@"
    fi
    echo "xvfb-run is missing: the window runs on the offscreen platform" >&2
    export QT_QPA_PLATFORM=offscreen
    exec dbus-run-session -- "$0" "$@"
fi

work=${BENCH_DIR:-$(mktemp -d /tmp/velmora-window-bench-XXXXXX)}
mkdir -p "$work"
cleanup() {
    if [[ -n "${window_pid:-}" ]]; then
        kill "$window_pid" 2>/dev/null || true
    fi
    if [[ "${BENCH_KEEP:-0}" != 1 ]]; then
        rm -rf "${work:?}/trees" "${work:?}/home" "${work:?}/listener.out" "${work:?}/bench.pfl" "${work:?}/cpu"
        rmdir "$work" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# Both programs keep their settings, file-type registration and records in
# here, never in the real home.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"

load() { cut -d' ' -f1-3 /proc/loadavg; }
# The unit of the CPU times in /proc/PID/stat.
clock_ticks=$(getconf CLK_TCK)
# The times of program $1 ($2, one per run) against velmora-cli's: the ratio of
# the medians, and each run's ratio to the velmora-cli run of its round, whose
# trees were made the same way moments earlier, so that a slow spell of the
# machine weighs on both sides of it. The run-by-run median comes with the
# order statistics that hold the true median with at least 95 % confidence
# whatever the spread (a sign test; below 6 runs even the lowest and highest
# ratio do not, and they are given with their confidence). $3 and $4 are the
# two programs' CPU seconds (user and system, all threads), one per run, set
# side by side the same way.
against_cli() {
    awk -v c="${cli_times[*]}" -v w="$2" -v name="$1" -v cc="$3" -v wc="$4" '
        function sort(v, n,    i, j, t) {
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        }
        function median(v, n) { return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        # P(B <= m) for B ~ Binomial(n, 1/2).
        function at_most(n, m,    i, term, sum) {
            term = 0.5 ^ n; sum = 0
            for (i = 0; i <= m; i++) { sum += term; term = term * (n - i) / (i + 1) }
            return sum
        }
        # Sorted v[1..n]: the true median lies below v[k] with probability
        # P(B <= k - 1), and above v[n - k + 1] with the same; k is the largest
        # whose two tails together stay within 5 %, and at least 1.
        function interval(v, n,    k) {
            k = 1
            while (k < (n + 1) / 2 && 2 * at_most(n, k) <= 0.05) k++
            return sprintf("%.2f to %.2f (%.1f %% confidence)", v[k], v[n - k + 1], 100 * (1 - 2 * at_most(n, k - 1)))
        }
        BEGIN {
            n = split(c, cs, " "); split(w, ws, " ")
            for (i = 1; i <= n; i++) r[i] = ws[i] / cs[i]
            split(cc, ccs, " "); split(wc, wcs, " ")
            for (i = 1; i <= n; i++) d[i] = wcs[i] - ccs[i]
            sort(cs, n); sort(ws, n); sort(r, n); sort(ccs, n); sort(wcs, n); sort(d, n)
            printf "  medians: velmora-cli %.3f s, %s %.3f s, ratio %s / velmora-cli %.2f\n",
                   median(cs, n), name, median(ws, n), name, median(ws, n) / median(cs, n)
            printf "  run by run: %s / velmora-cli median %.2f, interval %s\n",
                   name, median(r, n), interval(r, n)
            printf "  CPU: velmora-cli %.3f s, %s %.3f s; run by run %s uses %.3f s more (median)\n",
                   median(ccs, n), name, median(wcs, n), name, median(d, n)
        }'
}

trees=$work/trees
profile=$work/bench.pfl
# Fresh trees for every run: a synchronisation changes them.
make_trees() {
    rm -rf "$trees"
    "$build/bench/bench_make_trees" "$trees" "$files" $((files / 100 > 0 ? files / 100 : 1))
    if [[ $1 == first ]]; then
        rm -rf "$trees/TGT"
        mkdir "$trees/TGT"
    fi
    # Warm the cache, as for the other program, and write the new trees to
    # disk: each run ends with a flush of the file system, which is to wait
    # for that run's own copies, not for the making of the trees.
    find "$trees" -printf '%s %T@\n' >/dev/null
    sync
}

# Each run leaves its seconds in $seconds and the CPU seconds of the program's
# threads, user and system, in $cpu.
cli_run() {
    local start end TIMEFORMAT='%3U %3S'
    start=$EPOCHREALTIME
    # The shell's own timing reads the child's CPU time as it is reaped: no
    # further process is started while the run is timed.
    { time "$build/src/velmora-cli" sync "$profile" >/dev/null 2>&3; } 3>&2 2>"$work/cpu"
    end=$EPOCHREALTIME
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$work/cpu")
}

# The window program $1 from its start to its run's end, as the notification
# service saw it, and its CPU time read right after that moment (the window
# then waits for a person).
window_run() {
    local out=$work/listener.out listener start ended
    rm -f "$out"
    "$build/bench/bench_notification_listener" >"$out" &
    listener=$!
    until grep -q '^ready' "$out" 2>/dev/null; do
        kill -0 "$listener" 2>/dev/null || {
            echo "the notification service did not start" >&2
            exit 1
        }
        sleep 0.02
    done
    start=$EPOCHREALTIME
    "$1" "$profile" >/dev/null 2>&1 &
    window_pid=$!
    # Waits for whichever ends first without polling: a poll would start a
    # process now and then, taking CPU from the run it times.
    wait -n "$listener" "$window_pid" || true
    if kill -0 "$listener" 2>/dev/null; then
        echo "the window ended before its run did" >&2
        exit 1
    fi
    wait "$listener" || true
    # utime and stime, fields 14 and 15 of the process's stat, in clock ticks;
    # the name before them is in brackets and holds no blank here.
    cpu=$(awk -v hz="$clock_ticks" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$window_pid/stat")
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    window_pid=
    ended=$(sed -nE 's/^ended=([0-9.]+).*/\1/p' "$out")
    seconds=$(awk -v a="$start" -v b="$ended" 'BEGIN { printf "%.4f", b - a }')
}

rm -f "$profile"
mkdir -p "$trees/SRC" "$trees/TGT"
"$build/src/velmora-cli" add-entry "$profile" --source "$trees/SRC" --target "$trees/TGT" >/dev/null

echo "window: $(if [[ -n "${DISPLAY:-}" ]]; then echo "X server $DISPLAY"; else echo "offscreen"; fi); $files files a side; medians of $runs runs"
for case in ${CASES:-rescan first}; do
    if [[ $case == rescan ]]; then
        title="trees with 2 % of each side listed (scan and synchronise)"
    else
        title="first synchronisation into an empty target (99 % of the source listed and copied)"
    fi
    echo
    echo "== $title =="
    echo "load average before: $(load)"
    cli_times=() cli_cpu=()
    window_times=() window_cpu=()
    other_times=() other_cpu=()
    for ((i = 0; i < runs; i++)); do
        make_trees "$case"
        cli_run
        cli_times+=("$seconds") cli_cpu+=("$cpu")
        make_trees "$case"
        window_run "$build/src/velmora"
        window_times+=("$seconds") window_cpu+=("$cpu")
        if [[ -n "${OTHER_WINDOW:-}" ]]; then
            make_trees "$case"
            window_run "$OTHER_WINDOW"
            other_times+=("$seconds") other_cpu+=("$cpu")
        fi
    done
    echo "  velmora-cli sync:        $(printf '%s ' "${cli_times[@]}")"
    echo "  window unattended run:   $(printf '%s ' "${window_times[@]}")"
    against_cli window "${window_times[*]}" "${cli_cpu[*]}" "${window_cpu[*]}"
    if [[ -n "${OTHER_WINDOW:-}" ]]; then
        echo "  OTHER_WINDOW's run:      $(printf '%s ' "${other_times[@]}")"
        against_cli OTHER_WINDOW "${other_times[*]}" "${cli_cpu[*]}" "${other_cpu[*]}"
    fi
    echo "load average after: $(load)"
done
