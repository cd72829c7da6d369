#!/usr/bin/env bash
# The program started with a work file as its argument, as a double-click in the file manager
# does: the student's data, then the work's first task at once, with no open dialog; and a
# file that is no work: the invalid-file message, the end of work, nothing written; and the
# results window opened on a result file by itself.
# Usage: command_line_e2e.sh RADIX_BINARY WORK_FOLDER
set -euo pipefail
radix=$(realpath "$1")
work=$(realpath -m "$2")
shots=$work/screenshots
source "$(dirname "$0")/xvfb_session.sh"

rm -rf "$work"
mkdir -p "$work" "$shots"
# One conversion from binary, maximum 0; thresholds 1, 1, 1, 1.
{
    printf '1\r\n0\r\n'
    for _ in $(seq 14); do printf '0\r\n0\r\n'; done
    printf '1\r\n1\r\n1\r\n1\r\nresult.dat\r\n'
} >"$work/урок 5.exm"
printf 'not a work\r\n' >"$work/broken.exm"

title="Системы счисления: перевод и вычисления"

leave() {
    key Tab Tab space
    find_window "Уверены?" >/dev/null
    key Return
    wait_program_end
}

fill_parameters() {
    find_window "Параметры" >/dev/null
    type_text "Иванов"
    key Tab
    type_text "Иван"
    key Tab
    type_text "7А"
    key Return
}

start_xvfb

# A relative name, from the folder the program starts in (/): the work's own folder becomes
# the current one, so the result file is written beside it.
start_program "$radix" "${work#/}/урок 5.exm"
fill_parameters
find_window "$title" >/dev/null
window_shown "Выберите проверочную работу" &&
    fail "the open dialog was shown although the work was given"
screenshot 1-first-task
type_text "0"
key Return
sleep 0.5
screenshot 2-end-of-work
[ -f "$work/result.dat" ] || fail "no report beside the work after its last task"
iconv -f CP1251 -t UTF-8 "$work/result.dat" | grep -q "Выполнялась работа из файла: $work/урок 5.exm" ||
    fail "the report does not name the work by its full path"
iconv -f CP1251 -t UTF-8 "$work/result.dat" | grep -q "Рекомендуемая оценка: 5" ||
    fail "the one answer was not counted as correct"
leave
cp "$work/result.dat" "$work/7а.dat"

rm -f "$work/result.dat"
start_program "$radix" "$work/broken.exm"
fill_parameters
find_window "Ошибка" >/dev/null
screenshot 3-invalid-file
key Return
wait_gone "Ошибка"
find_window "$title" >/dev/null
screenshot 4-end-of-work
leave
[ -e "$work/result.dat" ] && fail "a result file was written for a work that was never loaded"

# "radix --results": the results window alone, on a class's result file; closing it ends the
# program.
start_program "$radix" --results "$work/7а.dat"
find_window "Результаты работ" >/dev/null
screenshot 5-results
# A key pressed while the window is still taking in the file may be lost on a loaded machine:
# pressed again until the window goes.
for _ in 1 2 3; do
    key ctrl+w
    sleep 1
    window_shown "Результаты работ" || break
    find_window "Результаты работ" >/dev/null
done
wait_program_end

# Wrong usage ends at once, with status 2 and a Russian reason.
status=0
"$radix" a.exm b.exm 2>"$work/usage.txt" || status=$?
[ "$status" -eq 2 ] || fail "two works gave status $status, not 2"
grep -q 'лишний параметр' "$work/usage.txt" || fail "no Russian reason for wrong usage"
echo "command line: passed"
