#!/usr/bin/env bash
# `radix-tool results` and `results --csv` on a result file of report blocks against `wc -l` on
# the same file, run in turn in one invocation: median times, the ratios, and the peak
# resident memory of each (GNU time). Then where the time goes, stage by stage.
# Usage: results.sh RADIX_TOOL MAKE_RESULT_FILE RESULT_STAGES [MEBIBYTES] [RUNS]
set -euo pipefail
tool=$(realpath "$1")
maker=$(realpath "$2")
stages=$(realpath "$3")
mebibytes=${4:-100}
runs=${5:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/result.dat

"$maker" "$file" "$mebibytes"

# One run: prints the wall time in microseconds. Output goes to /dev/null, as to a pipe that
# keeps up.
run_once() {
    local begin end
    begin=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - begin) / 1000))
}

# Peak resident memory in KiB.
peak_memory() {
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A first run of each brings the file into the page cache for all.
wc -l "$file" >/dev/null
"$tool" results "$file" >/dev/null
: >"$work/wc"
: >"$work/table"
: >"$work/csv"
for _ in $(seq "$runs"); do
    run_once wc -l "$file" >>"$work/wc"
    run_once "$tool" results "$file" >>"$work/table"
    run_once "$tool" results --csv "$file" >>"$work/csv"
done

wc_time=$(median <"$work/wc")
printf 'file: %d MiB, %d lines; runs: %d each, alternating; load: %s\n' "$mebibytes" \
    "$(wc -l <"$file")" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
awk -v t="$wc_time" -v m="$(peak_memory wc -l "$file")" 'BEGIN {
    printf "  %-22s %9.1f ms               peak memory %7d KiB\n", "wc -l", t / 1000, m
}'
for form in table csv; do
    args=(results "$file")
    [ "$form" = csv ] && args=(results --csv "$file")
    awk -v name="radix-tool $form" -v t="$(median <"$work/$form")" -v w="$wc_time" \
        -v m="$(peak_memory "$tool" "${args[@]}")" 'BEGIN {
        printf "  %-22s %9.1f ms  ratio %5.2f  peak memory %7d KiB\n", name, t / 1000, t / w, m
    }'
done
echo "where the time goes (radix-tool table, medians):"
"$stages" "$file" "$runs" | sed 's/^/  /'
awk -v t="$(median <"$work/table")" 'BEGIN { printf "  the whole run, with the output       %8.1f ms\n", t / 1000 }'
