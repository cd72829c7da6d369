#!/usr/bin/env bash
# The time of one report append on a local disk, a tmpfs, and through a mount of a Samba share
# (gvfs-fuse) and of an sshfs share, each against a plain open/write/fsync/close of the same
# block in the same folder. The shares need root (tests/share/with_shares.sh serves them).
# Usage: share_append.sh SHARE_APPEND [APPENDS]
set -euo pipefail
program=$(realpath "$1")
appends=${2:-200}
with_shares=$(dirname "$(realpath "$0")")/../tests/share/with_shares.sh
kinds=(local)
if [ "$(id -u)" -eq 0 ]; then
    kinds+=(tmpfs smb sshfs)
fi
for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2016 # the mount is known only inside with_shares.sh
    "$with_shares" "$kind" -- sh -c '"$1" "$RADIX_SHARE_MOUNT1" "$2"' share_append \
        "$program" "$appends" 2>&1 | grep -av '^with_shares: ' || echo "$kind: no figure"
done
