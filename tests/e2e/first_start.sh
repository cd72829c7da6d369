#!/usr/bin/env bash
# The program as "./build.sh run" builds it, started as a newcomer starts it: it must show the
# mode dialog. Then it is ended.
# Usage: first_start.sh RADIX_BINARY WORK_FOLDER
set -euo pipefail
radix=$(realpath "$1")
work=$2
shots=$work/screenshots
source "$(dirname "$0")/xvfb_session.sh"

rm -rf "$work"
mkdir -p "$shots"
start_xvfb
start_program "$radix"
find_window "Выберите режим работы" >/dev/null
screenshot mode-dialog
key Escape
wait_program_end
echo "first start: passed"
