# A folder served to three mounts, as three machines of a class see one share. Sourced by
# with_shares.sh. Each kind starts its own servers and mounts, as root, and records what it
# started, so that share_stop ends exactly that, by PID, and unmounts exactly that.
#
#   share_start KIND [SIZE]   KIND: local, tmpfs, smb (Samba through gvfs-fuse, three D-Bus
#                             sessions), sshfs (sshd, three sshfs mounts). SIZE (e.g. 512k)
#                             serves a size-limited tmpfs instead of a folder on disk.
#   share_stop                idempotent; safe from a trap
# Sets RADIX_SHARE_SERVER_DIR (the server's own folder), RADIX_SHARE_MOUNT1, RADIX_SHARE_MOUNT2
# and RADIX_SHARE_MOUNT3 (the same folder as three clients see it) and RADIX_SHARE_KIND.

# shellcheck shell=bash
share_root=""
share_groups=()     # process groups this fixture started (each leader ran under setsid)
share_unmounts=()   # FUSE mount points to unmount
share_tmpfs=()      # tmpfs mount points to unmount
share_gvfs_envs=()  # "runtime-dir|bus-address" of each D-Bus session, for gio mount -u

share_fail() {
    echo "share fixture: $*" >&2
    return 1
}

# A TCP port on the loopback that nothing listens on.
share_free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 20000))
        if ! ss -Hltn "sport = :$port" | grep -q .; then
            echo "$port"
            return 0
        fi
    done
    share_fail "no free port found"
}

share_wait_for() {  # SECONDS COMMAND...: polls COMMAND until it succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

share_port_listens() { ss -Hltn "sport = :$1" | grep -q .; }

share_is_mounted() { mountpoint -q "$1"; }

share_check_prerequisites() {
    [ "$(id -u)" -eq 0 ] || share_fail "must run as root (servers and mounts of its own)" ||
        return 1
    [ -c /dev/fuse ] || share_fail "FUSE cannot be mounted here: /dev/fuse is missing" ||
        return 1
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            share_fail "$tool is missing (see test_packages in build.sh)" || return 1
    done
}

share_make_server_dir() {  # SIZE or empty
    RADIX_SHARE_SERVER_DIR=$share_root/served
    mkdir -p "$RADIX_SHARE_SERVER_DIR"
    if [ -n "$1" ]; then
        mount -t tmpfs -o "size=$1,mode=0777" radix-share "$RADIX_SHARE_SERVER_DIR" ||
            share_fail "cannot mount a tmpfs of $1" || return 1
        share_tmpfs+=("$RADIX_SHARE_SERVER_DIR")
    fi
    chmod 0777 "$RADIX_SHARE_SERVER_DIR"
}

share_start_local() {
    share_make_server_dir "$1" || return 1
    RADIX_SHARE_MOUNT1=$RADIX_SHARE_SERVER_DIR
    RADIX_SHARE_MOUNT2=$RADIX_SHARE_SERVER_DIR
    RADIX_SHARE_MOUNT3=$RADIX_SHARE_SERVER_DIR
}

share_start_tmpfs() {
    share_make_server_dir "${1:-64m}"
    RADIX_SHARE_MOUNT1=$RADIX_SHARE_SERVER_DIR
    RADIX_SHARE_MOUNT2=$RADIX_SHARE_SERVER_DIR
    RADIX_SHARE_MOUNT3=$RADIX_SHARE_SERVER_DIR
}

share_start_smb() {
    share_check_prerequisites smbd smbpasswd dbus-daemon gio fusermount3 || return 1
    [ -x /usr/libexec/gvfsd-smb ] && [ -x /usr/libexec/gvfsd-fuse ] ||
        share_fail "gvfs-backends and gvfs-fuse are needed" || return 1
    share_make_server_dir "$1" || return 1
    local samba=$share_root/samba port password=radix-share-password
    mkdir -p "$samba"/{lock,state,cache,pid,private,ncalrpc,log}
    port=$(share_free_port) || return 1
    cat >"$samba/smb.conf" <<EOF
[global]
  smb ports = $port
  interfaces = lo
  bind interfaces only = yes
  server role = standalone server
  disable netbios = yes
  server min protocol = SMB2
  lock directory = $samba/lock
  state directory = $samba/state
  cache directory = $samba/cache
  pid directory = $samba/pid
  private dir = $samba/private
  ncalrpc dir = $samba/ncalrpc
  log file = $samba/log/%m.log
  passdb backend = tdbsam:$samba/private/passdb.tdb
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[share]
  path = $RADIX_SHARE_SERVER_DIR
  read only = no
EOF
    printf '%s\n%s\n' "$password" "$password" |
        smbpasswd -c "$samba/smb.conf" -s -a root >/dev/null || share_fail "smbpasswd failed" ||
        return 1
    # smbd signals its process group on exit: it gets a session of its own.
    setsid smbd --foreground --no-process-group --debug-stdout -d 1 -s "$samba/smb.conf" \
        >"$samba/log/smbd.out" 2>&1 </dev/null &
    share_groups+=($!)
    share_wait_for 15 share_port_listens "$port" ||
        share_fail "smbd did not listen on port $port: $(tail -5 "$samba/log/smbd.out")" ||
        return 1

    local client mounts=()
    for client in 1 2 3; do
        local runtime=$share_root/client$client address pid output
        mkdir -p "$runtime"
        chmod 0700 "$runtime"
        output=$(XDG_RUNTIME_DIR=$runtime HOME=$runtime dbus-daemon --session --fork \
            --print-address=1 --print-pid=1) || share_fail "dbus-daemon did not start" ||
            return 1
        address=$(sed -n 1p <<<"$output")
        pid=$(sed -n 2p <<<"$output")
        # dbus-daemon --fork makes a session of its own; the gvfs daemons it starts join it.
        share_groups+=("$pid")
        share_gvfs_envs+=("$runtime|$address|smb://127.0.0.1:$port/share")
        share_unmounts+=("$runtime/gvfs")
        # The prompts: user, domain, password.
        printf 'root\nWORKGROUP\n%s\n' "$password" |
            XDG_RUNTIME_DIR=$runtime HOME=$runtime DBUS_SESSION_BUS_ADDRESS=$address \
                timeout 60 gio mount "smb://127.0.0.1:$port/share" >"$runtime/gio.out" 2>&1 ||
            share_fail "gio mount failed: $(tail -3 "$runtime/gio.out")" || return 1
        share_wait_for 15 share_is_mounted "$runtime/gvfs" ||
            share_fail "FUSE cannot be mounted here: gvfsd-fuse gave no mount at $runtime/gvfs" ||
            return 1
        local share_path
        share_path=$(compgen -G "$runtime/gvfs/smb-share:*share=share" | head -1)
        [ -n "$share_path" ] && [ -d "$share_path" ] ||
            share_fail "the share does not show under $runtime/gvfs" || return 1
        mounts+=("$share_path")
    done
    RADIX_SHARE_MOUNT1=${mounts[0]}
    RADIX_SHARE_MOUNT2=${mounts[1]}
    RADIX_SHARE_MOUNT3=${mounts[2]}
}

share_start_sshfs() {
    share_check_prerequisites sshd ssh ssh-keygen sshfs fusermount3 || return 1
    share_make_server_dir "$1" || return 1
    local ssh=$share_root/ssh port
    mkdir -p "$ssh"
    chmod 0700 "$ssh"
    port=$(share_free_port) || return 1
    ssh-keygen -q -t ed25519 -N '' -C radix-share-host -f "$ssh/host_key" &&
        ssh-keygen -q -t ed25519 -N '' -C radix-share-user -f "$ssh/user_key" ||
        share_fail "ssh-keygen failed" || return 1
    cp "$ssh/user_key.pub" "$ssh/authorized_keys"
    echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$ssh/host_key.pub")" >"$ssh/known_hosts"
    cat >"$ssh/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $ssh/host_key
PidFile $ssh/sshd.pid
AuthorizedKeysFile $ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
EOF
    cat >"$ssh/ssh_config" <<EOF
Host radix-share
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $ssh/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $ssh/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
EOF
    # sshd insists on its privilege separation folder. It stays: another share's sshd may be
    # using it meanwhile, and it is what the system's own start would make.
    if [ ! -d /run/sshd ]; then
        mkdir -p /run/sshd && chmod 0755 /run/sshd
    fi
    setsid /usr/sbin/sshd -D -e -f "$ssh/sshd_config" >"$ssh/sshd.log" 2>&1 </dev/null &
    share_groups+=($!)
    share_wait_for 15 share_port_listens "$port" ||
        share_fail "sshd did not listen on port $port: $(tail -5 "$ssh/sshd.log")" || return 1

    local client mount
    for client in 1 2 3; do
        mount=$share_root/mount$client
        mkdir -p "$mount"
        share_unmounts+=("$mount")
        setsid sshfs -f -F "$ssh/ssh_config" "radix-share:$RADIX_SHARE_SERVER_DIR" "$mount" \
            >"$ssh/sshfs$client.log" 2>&1 </dev/null &
        share_groups+=($!)
        share_wait_for 15 share_is_mounted "$mount" ||
            share_fail "FUSE cannot be mounted here: sshfs gave no mount at $mount:" \
                "$(tail -3 "$ssh/sshfs$client.log")" || return 1
    done
    RADIX_SHARE_MOUNT1=$share_root/mount1
    RADIX_SHARE_MOUNT2=$share_root/mount2
    RADIX_SHARE_MOUNT3=$share_root/mount3
}

share_start() {  # KIND [SIZE]
    local kind=$1 size=${2:-}
    share_root=$(mktemp -d "${TMPDIR:-/tmp}/radix-share.XXXXXX")
    chmod 0755 "$share_root"
    case $kind in
        local | tmpfs | smb | sshfs) ;;
        *)
            share_fail "unknown kind '$kind' (local, tmpfs, smb, sshfs)"
            return 1
            ;;
    esac
    [ "$kind" = local ] && [ -n "$size" ] && kind=tmpfs
    "share_start_$kind" "$size" || return 1
    RADIX_SHARE_KIND=$kind
    export RADIX_SHARE_KIND RADIX_SHARE_SERVER_DIR RADIX_SHARE_MOUNT1 RADIX_SHARE_MOUNT2 \
        RADIX_SHARE_MOUNT3
}

share_group_alive() { kill -0 -- "-$1" 2>/dev/null; }

share_stop() {
    local entry runtime address url mount group
    for entry in "${share_gvfs_envs[@]}"; do
        IFS='|' read -r runtime address url <<<"$entry"
        XDG_RUNTIME_DIR=$runtime HOME=$runtime DBUS_SESSION_BUS_ADDRESS=$address \
            timeout 20 gio mount -u "$url" >/dev/null 2>&1
    done
    for mount in "${share_unmounts[@]}"; do
        if share_is_mounted "$mount"; then
            fusermount3 -u "$mount" 2>/dev/null || fusermount3 -u -z "$mount" 2>/dev/null
        fi
    done
    for group in "${share_groups[@]}"; do
        kill -TERM -- "-$group" 2>/dev/null
    done
    for group in "${share_groups[@]}"; do
        share_wait_for 10 eval "! share_group_alive $group" || kill -KILL -- "-$group" 2>/dev/null
    done
    for mount in "${share_tmpfs[@]}"; do
        umount "$mount" 2>/dev/null || umount -l "$mount"
    done
    if [ -n "$share_root" ] && [ -d "$share_root" ]; then
        # Only once nothing is mounted below it any more.
        if ! grep -q " $share_root/" /proc/mounts; then
            rm -rf "$share_root"
        fi
    fi
    share_groups=()
    share_unmounts=()
    share_tmpfs=()
    share_gvfs_envs=()
    share_root=""
}
