#!/usr/bin/env bash
# Runs a command beside a share served to three mounts, then takes the share down again:
#   tests/share/with_shares.sh KIND [--size SIZE] -- COMMAND...
# KIND is local, tmpfs, smb or sshfs (see share_fixture.sh). The command finds the server's
# own folder in RADIX_SHARE_SERVER_DIR and the three mounts of it in RADIX_SHARE_MOUNT1,
# RADIX_SHARE_MOUNT2 and RADIX_SHARE_MOUNT3. Exits with the command's status; a share that
# cannot be set up fails.
# The command is stopped after RADIX_SHARE_TIMEOUT seconds (240).
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
# Servers and mounts of its own need root: an ordinary user's run goes through sudo.
if [ "$(id -u)" -ne 0 ]; then
    exec "$here/../as_root.sh" "$(readlink -f "$0")" "$@"
fi
# shellcheck source=share_fixture.sh
source "$here/share_fixture.sh"

usage() {
    echo "usage: $0 local|tmpfs|smb|sshfs [--size SIZE] -- COMMAND..." >&2
    exit 2
}

(($# >= 1)) || usage
kind=$1
shift
size=""
while (($#)) && [ "$1" != -- ]; do
    case $1 in
        --size)
            (($# >= 2)) || usage
            size=$2
            shift 2
            ;;
        *) usage ;;
    esac
done
(($# >= 2)) || usage
shift

trap share_stop EXIT
trap 'exit 130' INT TERM
if ! share_start "$kind" "$size"; then
    echo "with_shares: the $kind share could not be set up; failing" >&2
    exit 1
fi
echo "with_shares: $kind server $RADIX_SHARE_SERVER_DIR, mounts $RADIX_SHARE_MOUNT1," \
    "$RADIX_SHARE_MOUNT2 and $RADIX_SHARE_MOUNT3" >&2
# Ended before any caller's own deadline, so that the share is still taken down.
timeout --kill-after=10 "${RADIX_SHARE_TIMEOUT:-240}" "$@"
