#!/usr/bin/env bash
# The manual pages and the programs' own help give the same forms of the command line, and
# both programs take -v for their version.
# Usage: synopsis_test.sh RADIX RADIX_TOOL
set -euo pipefail
radix=$1
tool=$2
pages=$(dirname "$0")
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
export LC_ALL=C.UTF-8
unset LANGUAGE

# Spaces around "|" and inside brackets are a matter of typesetting, not of the form.
normalise() {
    sed -E 's/^ +//; s/ +$//; s/  +/ /g; s/ *\| */|/g; s/\[ +/[/g; s/ +\]/]/g' | grep -v '^$'
}

# The lines of the SYNOPSIS section as groff sets them.
man_synopsis() {
    groff -k -man -Tutf8 -P-cbou -rLL=200n -dAD=l "$1" 2>/dev/null |
        awk '/^СИНТАКСИС/ { on = 1; next } /^[^ ]/ { on = 0 } on' | normalise
}

# The lines under "Использование:" up to the first empty line.
help_synopsis() {
    awk '/^Использование:$/ { on = 1; next } /^$/ { on = 0 } on' | normalise
}

check() {
    local name=$1 page=$2 binary=$3 from_page from_help
    from_page=$(man_synopsis "$page")
    from_help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --help | help_synopsis)
    [ -n "$from_page" ] || fail "$name(1) has no synopsis"
    [ "$from_page" = "$from_help" ] ||
        fail "$name(1) and $name --help give other forms:"$'\n'"$from_page"$'\n---\n'"$from_help"
    env -u DISPLAY -u WAYLAND_DISPLAY "$binary" -v | grep -q '1\.' || fail "$name -v gives no version"
    env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --help | grep -q -- '-v, --version' ||
        fail "$name --help does not name -v"
    groff -k -man -Tutf8 -P-cbou "$page" 2>/dev/null | grep -q -- '-v, --version' ||
        fail "$name(1) does not name -v"
}

check radix "$pages/radix.1" "$radix"
check radix-tool "$pages/radix-tool.1" "$tool"
echo "synopses: passed"
