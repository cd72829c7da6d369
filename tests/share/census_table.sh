#!/usr/bin/env bash
# The figures of the report append on every kind of folder, as one table: for each kind and
# load, the reports told saved and how many of them the server holds whole once, torn, lost
# or twice. Each row serves its own share. Needs root.
# Usage: census_table.sh SHARE_CHECKS [LOAD...]   (a load: WRITERS_PER_MOUNT:REPORTS:KILLS)
set -uo pipefail
checks=$(realpath "$1")
shift
loads=("$@")
((${#loads[@]})) || loads=(10:20:3 30:20:3 30:50:5)
with_shares=$(dirname "$(realpath "$0")")/with_shares.sh
header_shown=false
for kind in local tmpfs smb sshfs; do
    for load in "${loads[@]}"; do
        IFS=: read -r writers reports kills <<<"$load"
        output=$("$with_shares" "$kind" -- "$checks" stress "$writers" "$reports" "$kills" 2>&1)
        if ! $header_shown; then
            grep -a -m1 '^kind ' <<<"$output"
            header_shown=true
        fi
        grep -a "^$kind " <<<"$output" || echo "$kind $load: no figures: $(tail -1 <<<"$output")"
    done
done
