#!/usr/bin/env bash
# The teacher's windows by ear: Orca over the real program, keys only. The administration
# window is heard by its own name, each page by its name when Ctrl+Tab turns to it, each field
# by its label and then its whole value; About tells its version and what its banner shows, and
# its contacts as links; the help's links are spoken as links. What Orca spoke at each step goes into transcript.txt.
# Usage: screen_reader_admin_e2e.sh RADIX_BINARY WORK_FOLDER
set -euo pipefail
radix=$(realpath "$1")
work=$(realpath -m "$2")
source "$(dirname "$0")/xvfb_session.sh"
source "$(dirname "$0")/screen_reader_session.sh"

rm -rf "$work"
mkdir -p "$work"
transcript=$work/transcript.txt

step_done() {
    {
        echo "== $1"
        spoken_since_mark | sed 's/^/    /'
    } >>"$transcript"
    mark_spoken
}

start_xvfb
start_screen_reader "$work/reader"
start_program "$radix"

title="Системы счисления: перевод и вычисления"

mode=$(wait_window "Выберите режим работы")
expect_focus "$mode" "Выберите режим работы"
expect_spoken "Установить режим: Выполнить работу" "the mode that OK starts"
step_done "The mode dialog opens"
# OK, "Выход", the checked radio button; Down checks the other.
key Tab Tab Down
expect_spoken "Администрирование" "the administration mode's choice"
step_done "Tab, Tab, Down"
key Return

admin=$(wait_window "$title")
expect_focus "$admin" "$title"
expect_spoken "Администрирование frame" "the window by its own name"
expect_spoken "Перевод page tab" "the first page's name"
expect_spoken "Перевод из двоичной в десятичную систему счисления: Всего text" "the first field's label"
step_done "The administration window opens"

key Tab
expect_spoken "Перевод из двоичной в десятичную систему счисления: Максимальное число text" \
    "the next field's label"
step_done "Tab"
type_text "20"
key Tab
mark_spoken
key shift+Tab
expect_spoken "Максимальное число text" "the field's label on the way back"
expect_spoken "20 selected" "the field's whole value, after its label"
step_done "20 typed, Tab, Shift+Tab"

key ctrl+Tab
expect_spoken "Вычисления page tab" "the second page's name"
expect_spoken "Сложение в двоичной системе счисления: Всего text" "the second page's first field"
step_done "Ctrl+Tab"
key ctrl+Tab
expect_spoken "Критерии оценки page tab" "the criteria page's name"
expect_spoken 'Оценка "5" ("Отлично") ставится, если правильных ответов не меньше, чем text' \
    "the first threshold's label"
step_done "Ctrl+Tab to the criteria"
key Tab
expect_spoken 'Оценка "4" ("Хорошо")' "the second threshold's label"
step_done "Tab"

# The menu bar by Alt; "Справка" is the second menu, "О программе..." its last item.
key alt
expect_spoken "Файл" "the first menu"
key Right
key Down
key Up
expect_spoken "О программе..." "the About item"
step_done "Alt, Right, Down, Up"
key Return
about=$(wait_window "О программе")
expect_focus "$about" "О программе"
expect_spoken "О программе dialog" "About's caption"
expect_spoken "Radix, версия 1.0" "the version"
expect_spoken "На эмблеме: Radix: 255 = FF (16), 1010 + 11 = 1101 (2)" "what the banner shows"
step_done "About opens"
key Tab
expect_spoken "example.org link" "the web address as a link"
step_done "Tab"
key Tab
expect_spoken "radix@example.org link" "the mail address as a link"
step_done "Tab"
key Tab
expect_spoken "OK push button" "OK"
key Return
wait_gone "О программе"
step_done "Tab, OK"

# The help: its page is a document, and Tab goes from link to link, each spoken as a link.
key alt
expect_spoken "Файл" "the first menu"
key Right
key Down
expect_spoken "Вызов справки" "the help item"
step_done "Alt, Right, Down"
key Return
help=$(wait_window "Справка: $title")
expect_focus "$help" "Справка: $title"
expect_spoken "Справка: $title frame" "the help window"
step_done "The help opens"
# The page comes after the buttons, the tab bar and the contents.
for _ in $(seq 6); do
    key Tab
    sleep 0.5
    spoken_since_mark | grep -qF "Страница справки read only document" && break
done
expect_spoken "Страница справки read only document" "the help page as a document"
step_done "Tab to the page"
key Tab
expect_spoken "Как выполнить работу link" "the first link as a link"
step_done "Tab"
key Tab
expect_spoken "Как подготовить работу link" "the next link as a link"
expect_not_spoken "selected"
step_done "Tab"

cat "$transcript"
echo "administration, About and the help by ear: passed"
