#!/usr/bin/env bash
# The time of one report on a local disk, a tmpfs, and through a mount of a Samba share
# (gvfs-fuse) and of an sshfs share, each against a plain create/write/fsync/close of the same
# block in the same folder, in one run of share_append. The tmpfs and the shares need root
# (tests/share/with_shares.sh serves them, one inside the other).
# Usage: share_append.sh SHARE_APPEND [REPORTS]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
with_shares=$here/../tests/share/with_shares.sh

# Inside each served share: note its mount, then serve the next or run the measure.
#   share_append.sh --within PROGRAM REPORTS "KINDS LEFT" KIND=FOLDER...
if [ "${1:-}" = --within ]; then
    program=$2 reports=$3 left=$4
    shift 4
    folders=("$@" "$RADIX_SHARE_KIND=$RADIX_SHARE_MOUNT1")
    read -r -a kinds <<<"$left"
    if ((${#kinds[@]})); then
        exec "$with_shares" "${kinds[0]}" -- "$0" --within "$program" "$reports" \
            "${kinds[*]:1}" "${folders[@]}"
    fi
    exec "$program" --reports "$reports" "${folders[@]}"
fi

program=$(realpath "$1")
reports=${2:-200}
local_folder=$(mktemp -d /var/tmp/radix-share-append.XXXXXX)
trap 'rm -rf "$local_folder"' EXIT
if [ "$(id -u)" -ne 0 ]; then
    "$program" --reports "$reports" "local=$local_folder"
    exit
fi
"$with_shares" tmpfs -- "$0" --within "$program" "$reports" "smb sshfs" "local=$local_folder" \
    2>&1 | grep -av '^with_shares: '
