#!/usr/bin/env bash
# Runs a test command as root: as it is where the tests already run as root, through sudo for
# an ordinary user (build.sh test asks for the password once, at its start). Never skips: a
# user without sudo is told why the test fails.
#   tests/as_root.sh COMMAND...
set -uo pipefail
if [ "$(id -u)" -eq 0 ]; then
    exec "$@"
fi
if ! command -v sudo >/dev/null; then
    echo "as_root: this test needs root (mounts, servers, another user), and there is no sudo" >&2
    exit 1
fi
if ! sudo -n true 2>/dev/null; then
    echo "as_root: this test needs root (mounts, servers, another user); sudo asks for a" \
        "password here: run ./build.sh test, which asks once, or run 'sudo -v' first" >&2
    exit 1
fi
# The tests' own settings go along; sudo resets the rest of the environment.
exec sudo -n --preserve-env=QT_QPA_PLATFORM,LANG,LC_ALL,ASAN_OPTIONS,LSAN_OPTIONS,UBSAN_OPTIONS,TSAN_OPTIONS,TMPDIR \
    -- "$@"
