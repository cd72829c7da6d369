#!/usr/bin/env bash
# A student's whole road through the real program, driven from outside as a person would:
# the mode dialog, the student's data, a work whose answers are all "0", every task answered,
# leaving with "Выход", and the bytes of the result file. Every window is driven by keys alone
# and is never given the focus from outside: with no window manager, each must take the
# keyboard itself when it opens and when the dialog over it closes.
# Usage: student_e2e.sh RADIX_BINARY WORK_FOLDER
set -euo pipefail
radix=$(realpath "$1")
work=$2
shots=$work/screenshots
source "$(dirname "$0")/xvfb_session.sh"

rm -rf "$work"
mkdir -p "$work" "$shots"
# Two conversions and one sum, every maximum 0; thresholds 3, 2, 1, 0.
{
    printf '2\r\n0\r\n'
    for _ in $(seq 5); do printf '0\r\n0\r\n'; done
    printf '1\r\n0\r\n'
    for _ in $(seq 8); do printf '0\r\n0\r\n'; done
    printf '3\r\n2\r\n1\r\n0\r\nresult.dat\r\n'
} >"$work/zeros.exm"

start_xvfb
start_program "$radix"

title="Системы счисления: перевод и вычисления"

mode=$(wait_window "Выберите режим работы")
expect_focus "$mode" "Выберите режим работы"
screenshot 1-mode-dialog
# The program's icon comes a moment after its first window, at every size it is drawn at.
icon_sizes() {
    xprop -len 2000000 -id "$1" _NET_WM_ICON 2>/dev/null | sed -n 's/^.*Icon (\([0-9]*\) x \1):.*$/\1/p' |
        sort -n | tr '\n' ' '
}
for _ in $(seq 50); do
    [ -n "$(icon_sizes "$mode")" ] && break
    sleep 0.1
done
[ "$(icon_sizes "$mode")" = "16 22 32 48 64 128 256 " ] ||
    fail "the mode dialog's icon comes at the sizes \"$(icon_sizes "$mode")\", not 16 to 256"
key Return

parameters=$(wait_window "Параметры")
expect_focus "$parameters" "Параметры"
type_text "Иванов"
key Tab
type_text "Иван"
key Tab
type_text "7А"
screenshot 2-parameters
key Return

dialog=$(wait_window "Выберите проверочную работу")
expect_focus "$dialog" "Выберите проверочную работу"
sleep 0.5
type_text "$work/zeros.exm"
screenshot 3-open-dialog
key Return

student=$(wait_window "$title")
expect_focus "$student" "$title"
screenshot 4-first-task
for _ in 1 2 3; do
    type_text "0"
    key Return
    sleep 0.2
done
sleep 0.5
screenshot 5-end-of-work
[ -f "$work/result.dat" ] || fail "no report after the last task"

# To "Выход" (answer field, "Ввод", "Выход") and press it.
key Tab Tab space
question=$(wait_window "Уверены?")
expect_focus "$question" "Уверены?"
screenshot 6-exit-question
key Return

wait_program_end

expected=$(mktemp)
{
    printf '%s\r\n' "$(printf '+%.0s' $(seq 60))"
    printf '+%58s+\r\n' ''
    report_line "+  Фамилия: Иванов"
    report_line "+  Имя: Иван"
    report_line "+  Класс: 7А"
    report_line "+  Выполнялась работа из файла: $work/zeros.exm"
    report_line "+  Выполнено заданий: 3"
    report_line "+  Из них выполнено правильно: 3"
    report_line "+  Рекомендуемая оценка: 5"
    printf '+%58s+\r\n' ''
    printf '%s\r\n' "$(printf '+%.0s' $(seq 60))"
    printf '\r\n'
} >"$expected"
cmp "$expected" "$work/result.dat" || {
    od -c "$work/result.dat" | head -40 >&2
    fail "the result file differs from the expected report"
}
rm -f "$expected"
echo "student road: passed"
