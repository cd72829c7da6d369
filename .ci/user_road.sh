#!/usr/bin/env bash
# The README's test command as an ordinary user with sudo, on a clean clone of this one: it
# must pass and leave no file in the clone that the user does not own. CI runs it as root,
# after the root run; the user and its sudo rule are removed again afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "user_road: run as root (it makes a user)" >&2; exit 1; }
command -v sudo >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y sudo

user=radix-ci-user
rule=/etc/sudoers.d/$user
cleanup() {
    rm -f "$rule"
    if id "$user" >/dev/null 2>&1; then
        pkill -KILL -u "$user" 2>/dev/null || true
        userdel -r "$user" 2>/dev/null || true
    fi
}
trap cleanup EXIT
cleanup
useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$rule"
chmod 0440 "$rule"
clone=$(getent passwd "$user" | cut -d: -f6)/radix
git clone --quiet "$PWD" "$clone"
chown -R "$user:" "$clone"

start=$SECONDS
su --login "$user" --command "cd '$clone' && ./build.sh test"
echo "user road: ./build.sh test as $user passed in $((SECONDS - start)) s"
foreign=$(find "$clone" ! -user "$user" | head -20)
if [ -n "$foreign" ]; then
    echo "user road: the test command left files the user does not own:" >&2
    echo "$foreign" >&2
    exit 1
fi
echo "user road: every file in the clone is the user's"
