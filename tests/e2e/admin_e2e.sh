#!/usr/bin/env bash
# A teacher's road through the real program, driven from outside as a person would: the mode
# dialog, "Администрирование", a count typed into the first field (a letter and a fourth digit
# among it, which the field refuses), "Сохранить..." from the menu, a new name without an
# extension typed into the save dialog, the bytes of the saved work file, the results window on
# a class's result file, and leaving through
# "Файл" > "Выход" with the changes unsaved: the save question, Esc keeps the window, then Yes
# and a cancelled save dialog end the program.
# Usage: admin_e2e.sh RADIX_BINARY WORK_FOLDER
set -euo pipefail
radix=$(realpath "$1")
work=$2
shots=$work/screenshots
source "$(dirname "$0")/xvfb_session.sh"

rm -rf "$work"
mkdir -p "$work/works" "$shots"
saved=$work/works/klass7
class_results=$(realpath "$(dirname "$0")/../data/results/class7.dat")

start_xvfb
start_program "$radix"

title="Системы счисления: перевод и вычисления"

# Opens the main menu "Файл" and runs its item that lies `$1` presses of Down from the top.
file_menu_item() {
    local downs=$1
    xdotool mousemove --window "$admin" 20 10 click 1
    sleep 0.5
    for _ in $(seq "$downs"); do
        key Down
    done
    key Return
}

find_window "Выберите режим работы" >/dev/null
screenshot 1-mode-dialog
# The focus starts on OK; Tab twice reaches the checked radio button, Down checks the next one,
# and Enter presses the default button.
key Tab Tab Down Return

admin=$(find_window "$title")

screenshot 2-administration
# The focus is in the first count field, after its "0".
key BackSpace
type_text "1x234"
sleep 0.3
screenshot 3-count-typed

file_menu_item 3
sleep 1
find_other_window "$admin" >/dev/null
screenshot 4-save-dialog
# The file name field has the focus; the dialog proposes no name of its own.
type_text "$saved"
key Return
for _ in $(seq 50); do
    [ -f "$saved" ] && break
    sleep 0.1
done
[ -f "$saved" ] || fail "no file \"$saved\" after saving (nothing, or a name with an extension: $(ls "$work/works"))"
sleep 0.5
screenshot 5-saved

expected=$(mktemp)
{
    printf '123\r\n'
    for _ in $(seq 33); do printf '0\r\n'; done
    printf 'result.dat\r\n'
} >"$expected"
cmp "$expected" "$saved" || {
    od -c "$saved" | head -20 >&2
    fail "the saved work file differs from the 35 expected lines"
}
rm -f "$expected"
[ "$(ls "$work/works")" = "klass7" ] || fail "unexpected files saved: $(ls "$work/works")"

# "Результаты...": the work's result.dat is not in the folder, so the window asks for files;
# a class's result file chosen, the table and the chart, and Ctrl+W closes the window.
xdotool windowfocus --sync "$admin"
file_menu_item 4
results=$(find_window "Результаты работ")
find_other_window "$admin" "$results" >/dev/null
type_text "$class_results"
key Return
sleep 1
xdotool windowfocus --sync "$results"
sleep 0.3
screenshot 6-results
key ctrl+w
wait_gone "Результаты работ"

# "Варианты для печати...", five items down: the window of paper variants, modal to the
# administration window; Esc closes it.
xdotool windowfocus --sync "$admin"
file_menu_item 5
find_window "Варианты для печати" >/dev/null
screenshot 7-variants
key Escape
wait_gone "Варианты для печати"

# An unsaved change, then "Выход" (six items down, past the separator): the save question.
xdotool windowfocus --sync "$admin"
key BackSpace
file_menu_item 6
find_window "Администрирование" >/dev/null
key Escape
wait_gone "Администрирование"
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended although the save question was cancelled"
xdotool windowfocus --sync "$admin"
file_menu_item 6
find_window "Администрирование" >/dev/null
key Return
find_other_window "$admin" >/dev/null
key Escape
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    screenshot 6-still-running
    fail "the program did not end after Yes and a cancelled save"
fi
wait "$program_pid" || fail "the program ended with status $?"
program_pid=""
echo "administration road: passed"
