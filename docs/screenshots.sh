#!/usr/bin/env bash
# Makes the pictures of the windows (and the grade page) for the README, from the real program
# under Xvfb.
# Usage: docs/screenshots.sh RADIX_BINARY   (writes docs/*.png)
set -euo pipefail
radix=$(realpath "$1")
docs=$(cd "$(dirname "$0")" && pwd)
shots=$(mktemp -d)
source "$docs/../tests/e2e/xvfb_session.sh"
title="Системы счисления: перевод и вычисления"

# A work with real numbers: conversions up to 255 and sums up to 100.
{
    printf '3\r\n255\r\n3\r\n255\r\n'
    for _ in $(seq 4); do printf '0\r\n0\r\n'; done
    printf '5\r\n100\r\n'
    for _ in $(seq 8); do printf '0\r\n0\r\n'; done
    printf '10\r\n8\r\n5\r\n3\r\nresult.dat\r\n'
} >"$shots/урок.exm"

window_picture() {
    import -window "$1" "$docs/$2.png" || fail "no picture $2"
}

# The student's windows, and the About window over them.
start_xvfb
start_program "$radix"
window_picture "$(find_window "Выберите режим работы")" mode-dialog
key Return
parameters=$(find_window "Параметры")
type_text "Иванова"
key Tab
type_text "Анна"
key Tab
type_text "7А"
window_picture "$parameters" parameters
key Return
find_window "Выберите проверочную работу" >/dev/null
sleep 0.5
type_text "$shots/урок.exm"
key Return
student=$(find_window "$title")
type_text "101"
key Return
sleep 0.3
window_picture "$student" student-window
# "Справка", then its second item, past the separator.
xdotool mousemove --window "$student" 150 10 click 1
sleep 0.5
key Down Down Return
window_picture "$(find_window "О программе")" about
key Return
stop_all

# The review of a short finished work, with the worked sum chosen, on a screen of size $1,
# as the picture $2.
review_pictures() {
    {
        printf '1\r\n255\r\n1\r\n1\r\n'
        for _ in $(seq 3); do printf '0\r\n0\r\n'; done
        printf '1\r\n255\r\n1\r\n100\r\n'
        for _ in $(seq 7); do printf '0\r\n0\r\n'; done
        printf '1\r\n4096\r\n'
        printf '4\r\n3\r\n2\r\n1\r\nresult.dat\r\n'
    } >"$shots/разбор.exm"
    start_xvfb "$1"
    start_program "$radix"
    find_window "Выберите режим работы" >/dev/null
    key Return
    find_window "Параметры" >/dev/null
    type_text "Иванова"
    key Tab
    type_text "Анна"
    key Tab
    type_text "7А"
    key Return
    find_window "Выберите проверочную работу" >/dev/null
    sleep 0.5
    type_text "$shots/разбор.exm"
    key Return
    student=$(find_window "$title")
    for answer in 1011 1 FF 1100 A; do
        type_text "$answer"
        key Return
        sleep 0.3
    done
    # "Файл", then its second item, "Разбор работы...".
    xdotool mousemove --window "$student" 20 10 click 1
    sleep 0.5
    key Down Down Return
    review=$(find_window "Разбор работы")
    key Home Down Down Down
    sleep 0.3
    window_picture "$review" "$2"
    stop_all
}
review_pictures 1024x768 review
review_pictures 800x600 review-800x600

# The teacher's window.
start_xvfb
start_program "$radix"
find_window "Выберите режим работы" >/dev/null
key Tab Tab Down Return
admin=$(find_window "$title")
window_picture "$admin" administration-window
# The results window from "Файл" > "Результаты..." (four items down): the work's result.dat
# is not in the folder, so it asks for files, and a class's result file is chosen.
cp "$docs/../tests/data/results/class7.dat" "$shots/class7.dat"
open_results() {
    xdotool mousemove --window "$admin" 20 10 click 1
    sleep 0.5
    key Down Down Down Down Return
    results=$(find_window "Результаты работ")
    find_other_window "$admin" "$results" >/dev/null
    type_text "$shots/class7.dat"
    key Return
    sleep 1
    xdotool windowfocus --sync "$results"
    sleep 0.3
}
open_results
window_picture "$results" results-window
# Ctrl+W closes it again.
key ctrl+w
wait_gone "Результаты работ"
xdotool windowfocus --sync "$admin"
# The third page, "Критерии оценки", whose labels take more than one line.
key ctrl+Tab ctrl+Tab
sleep 0.3
window_picture "$admin" grade-criteria
# "Справка", then its first item: no help file here, so the program's own help window.
xdotool mousemove --window "$admin" 60 10 click 1
sleep 0.5
key Down Return
window_picture "$(find_window "Справка: $title")" help-window
stop_all

# The print preview of paper variants: the lesson's work opened for editing, "Файл" >
# "Варианты для печати..." (five items down), two variants, "Просмотр" (the default button);
# the preview made as large as the screen, its first page, then its last (the toolbar's
# button for it, the only way there by mouse), the key.
start_xvfb
start_program "$radix" --admin "$shots/урок.exm"
admin=$(find_window "$title")
xdotool mousemove --window "$admin" 20 10 click 1
sleep 0.5
key Down Down Down Down Down Return
find_window "Варианты для печати" >/dev/null
key ctrl+a
type_text "2"
key Return
preview=$(find_window "Просмотр печати: урок.exm")
xdotool windowmove "$preview" 0 0 windowsize "$preview" 1024 768
sleep 1
window_picture "$preview" variants-preview
xdotool mousemove --window "$preview" 475 19 click 1
sleep 1
window_picture "$preview" variants-key
stop_all

# The results window on a screen of 800 x 600.
start_xvfb 800x600
start_program "$radix"
find_window "Выберите режим работы" >/dev/null
key Tab Tab Down Return
admin=$(find_window "$title")
open_results
window_picture "$results" results-window-800x600
stop_all

rm -rf "$shots"
echo "pictures written to $docs"
