#!/usr/bin/env bash
# `radix-tool results` and `results --csv` against `wc -l` on the same result file, everything
# pinned to a few cores (`taskset`): to two, as on a school's two-core machine, and to all this
# shell may use, which must be no slower. The medians of the wall time and of the CPU time (user
# and system) of each, and their ratios to `wc -l`, run in turn in one invocation, on 100 MiB and
# on 1 GiB. CORES names the counts of cores to pin to ("all": every one), "2 all" unless set.
# Usage: [CORES="1 2 4 all"] results_cores.sh RADIX_TOOL MAKE_RESULT_FILE [RUNS] [MEBIBYTES...]
set -euo pipefail
tool=$(realpath "$1")
maker=$(realpath "$2")
runs=${3:-9}
shift $(($# >= 3 ? 3 : $#))
sizes=("$@")
((${#sizes[@]})) || sizes=(100 1024)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cores this shell may run on, one a line.
all_cores() {
    local list part
    list=$(taskset -cp $$ | sed 's/.*: //')
    for part in ${list//,/ }; do
        seq "${part%-*}" "${part#*-}"
    done
}
available=($(all_cores))

# The first $1 of them ("all": every one), as taskset takes them.
first_cores() {
    local count=$1
    [ "$count" = all ] && count=${#available[@]}
    ((${#available[@]} >= count)) || {
        echo "$count cores are needed, this shell may use ${#available[@]}" >&2
        exit 1
    }
    local IFS=,
    echo "${available[*]:0:count}"
}
counts=(${CORES:-2 all})

# One run on the cores $pair: appends "wall cpu" in milliseconds to the file $1. Output goes to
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

echo "runs: $runs each, alternating; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for mebibytes in "${sizes[@]}"; do
    file=$work/result-$mebibytes.dat
    "$maker" "$file" "$mebibytes" >/dev/null
    # A first run of each brings the file into the page cache for all.
    wc -l "$file" >/dev/null
    "$tool" results "$file" >/dev/null
    for count in "${counts[@]}"; do
        pair=$(first_cores "$count")
        : >"$work/wc" && : >"$work/table" && : >"$work/csv"
        for _ in $(seq "$runs"); do
            run_once "$work/wc" wc -l "$file"
            run_once "$work/table" "$tool" results "$file"
            run_once "$work/csv" "$tool" results --csv "$file"
        done
        wc_wall=$(median 1 "$work/wc")
        wc_cpu=$(median 2 "$work/wc")
        printf '%d MiB, pinned to cores %s:\n' "$mebibytes" "$pair"
        printf '  %-18s wall %7.1f ms              CPU %7.1f ms\n' "wc -l" "$wc_wall" "$wc_cpu"
        for form in table csv; do
            awk -v name="radix-tool $form" -v w="$(median 1 "$work/$form")" \
                -v c="$(median 2 "$work/$form")" -v ww="$wc_wall" -v wc="$wc_cpu" 'BEGIN {
                printf "  %-18s wall %7.1f ms  ratio %4.2f  CPU %7.1f ms  ratio %4.2f\n",
                    name, w, w / ww, c, c / wc
            }'
        done
    done
    rm -f "$file"
done
