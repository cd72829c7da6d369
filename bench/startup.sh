#!/usr/bin/env bash
# Start-up of the real program against a bare Qt dialog, run for run in turn under one Xvfb:
# the time from the process start to its first window being mapped (found by caption), and the
# peak resident memory at that moment. Prints the medians and the ratios, against the bare
# dialog, the same dialog holding one label (the cost of drawing any text), and the same dialog
# holding the mode dialog's own controls in Qt's default font (what the font the program asks
# for, and its fitting of texts, may add).
# Usage: startup.sh RADIX_BINARY REFERENCE_BINARY [RUNS]
set -euo pipefail
radix=$(realpath "$1")
reference=$(realpath "$2")
runs=${3:-21}
shots=$(mktemp -d)
source "$(dirname "$0")/../tests/e2e/xvfb_session.sh"
start_xvfb
trap 'stop_all; rm -rf "$shots"' EXIT

# One start: prints "microseconds kibibytes".
measure() {
    local binary=$1 caption=$2 begin end rss
    begin=$(date +%s%N)
    start_program "$binary" "${@:3}"
    until xdotool search --onlyvisible --name "^${caption}\$" >/dev/null 2>&1; do
        sleep 0.002
    done
    end=$(date +%s%N)
    rss=$(awk '/^VmHWM:/ {print $2}' "/proc/$program_pid/status")
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
    echo "$(((end - begin) / 1000)) $rss"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A first start of each warms the caches that every later start finds warm.
measure "$radix" "Выберите режим работы" >/dev/null
measure "$reference" "Startup reference" >/dev/null
: >"$shots/radix"
: >"$shots/bare"
: >"$shots/label"
: >"$shots/controls"
for _ in $(seq "$runs"); do
    measure "$radix" "Выберите режим работы" >>"$shots/radix"
    measure "$reference" "Startup reference" >>"$shots/bare"
    measure "$reference" "Startup reference" --label >>"$shots/label"
    measure "$reference" "Startup reference" --controls >>"$shots/controls"
done

column_median() { cut -d' ' -f"$2" "$shots/$1" | median; }
printf 'runs: %d each, alternating\n' "$runs"
for yardstick in bare label controls; do
    awk -v name="$yardstick" -v rt="$(column_median radix 1)" -v ft="$(column_median "$yardstick" 1)" \
        -v rm="$(column_median radix 2)" -v fm="$(column_median "$yardstick" 2)" 'BEGIN {
        printf "against the %s dialog:\n", name
        printf "  time to the first window:  radix %8.1f ms   reference %8.1f ms   ratio %.3f\n", rt / 1000, ft / 1000, rt / ft
        printf "  peak resident memory:      radix %8d KiB  reference %8d KiB  ratio %.3f\n", rm, fm, rm / fm
    }'
done
