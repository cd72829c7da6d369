#!/usr/bin/env bash
# The figures of the report save on every kind of folder, at the size of a whole class, as one
# table: for each kind and check, the reports told saved and refused, how many of those told
# saved the server holds whole once, torn, lost or twice, and how long each report took. Each
# row serves its own share (tests/share/with_shares.sh). Needs root; takes some minutes.
# Usage: share_figures.sh SHARE_CHECKS [WRITERS_PER_MOUNT REPORTS]   (30 10: 3 x 30 x 10)
set -uo pipefail
checks=$(realpath "$1")
writers=${2:-30}
reports=${3:-10}
with_shares=$(dirname "$(realpath "$0")")/with_shares.sh
export RADIX_SHARE_TIMEOUT=${RADIX_SHARE_TIMEOUT:-900}
failed=0
header_shown=false
run() {  # KIND [--size SIZE] -- CHECK ARGS...
    local output status kind=$1
    output=$("$with_shares" "$@" 2>&1)
    status=$?
    if ! $header_shown; then
        grep -a -m1 '^kind ' <<<"$output"
        header_shown=true
    fi
    grep -a -e "^$kind " -e '^    ' -e '^FAIL' <<<"$output" ||
        echo "$kind $*: no figures: $(tail -1 <<<"$output")"
    ((status == 0)) || failed=1
}
for kind in local tmpfs smb sshfs; do
    run "$kind" -- "$checks" class "$writers" "$reports" 3
    run "$kind" -- "$checks" stall "$writers" "$reports" 40
    run "$kind" -- "$checks" skew "$writers" "$reports"
    run "$kind" -- "$checks" planted "$writers" "$reports"
    [ "$kind" = local ] || run "$kind" --size 4m -- "$checks" full "$writers" "$reports"
    case $kind in smb | sshfs) run "$kind" -- "$checks" lockroad "$writers" "$reports" ;; esac
done
exit $failed
