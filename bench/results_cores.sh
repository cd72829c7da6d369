#!/usr/bin/env bash
# `radix-tool results` and `results --csv` against `wc -l` on the same result file, everything
# pinned to two cores (`taskset`), as on a school's two-core machine: the medians of the wall
# time and of the CPU time (user and system) of each, and their ratios to `wc -l`, run in turn
# in one invocation, on 100 MiB and on 1 GiB.
# Usage: results_cores.sh RADIX_TOOL MAKE_RESULT_FILE [RUNS] [MEBIBYTES...]
set -euo pipefail
tool=$(realpath "$1")
maker=$(realpath "$2")
runs=${3:-9}
shift $(($# >= 3 ? 3 : $#))
sizes=("$@")
((${#sizes[@]})) || sizes=(100 1024)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first two cores this shell may run on.
cores() {
    local list part first last all=()
    list=$(taskset -cp $$ | sed 's/.*: //')
    for part in ${list//,/ }; do
        first=${part%-*}
        last=${part#*-}
        all+=($(seq "$first" "$last"))
    done
    ((${#all[@]} >= 2)) || {
        echo "two cores are needed, this shell may use ${#all[@]}" >&2
        exit 1
    }
    echo "${all[0]},${all[1]}"
}
pair=$(cores)

# One run on the two cores: appends "wall cpu" in milliseconds to the file $1. Output goes to
# /dev/null, as to a pipe that keeps up.
run_once() {
    local into=$1 times
    shift
    times=$({ TIMEFORMAT='%3R %3U %3S'; time taskset -c "$pair" "$@" >/dev/null 2>&1; } 2>&1)
    awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$times" >>"$into"
}

# The median of column $1 of the file $2.
median() {
    awk -v c="$1" '{ print $c }' "$2" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "pinned to cores $pair; runs: $runs each, alternating"
for mebibytes in "${sizes[@]}"; do
    file=$work/result-$mebibytes.dat
    "$maker" "$file" "$mebibytes" >/dev/null
    # A first run of each brings the file into the page cache for all.
    wc -l "$file" >/dev/null
    "$tool" results "$file" >/dev/null
    : >"$work/wc" && : >"$work/table" && : >"$work/csv"
    for _ in $(seq "$runs"); do
        run_once "$work/wc" wc -l "$file"
        run_once "$work/table" "$tool" results "$file"
        run_once "$work/csv" "$tool" results --csv "$file"
    done
    wc_wall=$(median 1 "$work/wc")
    wc_cpu=$(median 2 "$work/wc")
    printf '%d MiB:\n' "$mebibytes"
    printf '  %-18s wall %7.1f ms              CPU %7.1f ms\n' "wc -l" "$wc_wall" "$wc_cpu"
    for form in table csv; do
        awk -v name="radix-tool $form" -v w="$(median 1 "$work/$form")" \
            -v c="$(median 2 "$work/$form")" -v ww="$wc_wall" -v wc="$wc_cpu" 'BEGIN {
            printf "  %-18s wall %7.1f ms  ratio %4.2f  CPU %7.1f ms  ratio %4.2f\n",
                name, w, w / ww, c, c / wc
        }'
    done
    rm -f "$file"
done
