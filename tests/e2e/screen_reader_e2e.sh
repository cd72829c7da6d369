#!/usr/bin/env bash
# A blind student's whole road by ear: Orca over the real program, keys only, and only the
# keys of the road itself. The test hears each task from Orca, works out the answer from what
# it heard, answers three right and one wrong, and checks that the counts after each answer,
# the next task, the grade and the exit question were spoken without any key of Orca's own.
# What Orca spoke at each step goes into transcript.txt.
# Usage: screen_reader_e2e.sh RADIX_BINARY WORK_FOLDER
set -euo pipefail
radix=$(realpath "$1")
work=$(realpath -m "$2")
source "$(dirname "$0")/xvfb_session.sh"
source "$(dirname "$0")/screen_reader_session.sh"

rm -rf "$work"
mkdir -p "$work"
transcript=$work/transcript.txt
# One task of each: binary to decimal, decimal to binary, a binary sum, a binary product;
# grades 5 for 4 right, 4 for 3.
{
    printf '1\r\n60\r\n1\r\n60\r\n'
    for _ in $(seq 4); do printf '0\r\n0\r\n'; done
    printf '1\r\n60\r\n0\r\n0\r\n1\r\n60\r\n'
    for _ in $(seq 6); do printf '0\r\n0\r\n'; done
    printf '4\r\n3\r\n2\r\n1\r\nresult.dat\r\n'
} >"$work/four.exm"

# Writes what Orca spoke since the last step under the step's name, and marks it heard.
step_done() {
    {
        echo "== $1"
        spoken_since_mark | sed 's/^/    /'
    } >>"$transcript"
    mark_spoken
}

# The last line spoken since the mark that holds $1.
spoken_line() {
    spoken_since_mark | grep -F -- "$1" | tail -n1
}

# The numbers of a task as spoken, one a line, with their digits put back together.
heard_numbers() {
    sed -E 's/.*системе счисления: ([^.]*)\. Введите.*/\1/' <<<"$1" |
        sed 's/ и /\n/' | tr -d ' ,'
}

to_binary() {
    local value=$1 digits=""
    [ "$value" -eq 0 ] && digits=0
    while [ "$value" -gt 0 ]; do
        digits=$((value % 2))$digits
        value=$((value / 2))
    done
    echo "$digits"
}

# The answer to the task spoken in $1.
answer_to() {
    local task=$1 numbers
    mapfile -t numbers < <(heard_numbers "$task")
    case $task in
        "Переведите число в двоичной системе счисления в десятичную"*) echo $((2#${numbers[0]})) ;;
        "Переведите число в десятичной системе счисления в двоичную"*) to_binary "${numbers[0]}" ;;
        "Найдите сумму чисел в двоичной"*) to_binary $((2#${numbers[0]} + 2#${numbers[1]})) ;;
        "Найдите произведение чисел в двоичной"*) to_binary $((2#${numbers[0]} * 2#${numbers[1]})) ;;
        *) fail "a task not expected: $task" ;;
    esac
}

start_xvfb
start_screen_reader "$work/reader"
start_program "$radix"

title="Системы счисления: перевод и вычисления"

mode=$(wait_window "Выберите режим работы")
expect_focus "$mode" "Выберите режим работы"
expect_spoken "Выберите режим работы" "the mode dialog's caption"
expect_spoken "Выполнить работу" "the student mode's choice"
step_done "The mode dialog opens"
key Return

parameters=$(wait_window "Параметры")
expect_focus "$parameters" "Параметры"
expect_spoken "Фамилия" "the surname field's label"
step_done "Parameters opens on Фамилия"
type_text "Иванов"
mark_spoken
key Tab
expect_spoken "Имя" "the first name field's label after Tab"
step_done "Tab to Имя"
type_text "Иван"
mark_spoken
key Tab
expect_spoken "Класс/Группа" "the class field's label after Tab"
step_done "Tab to Класс/Группа"
type_text "7А"
mark_spoken
key Return

dialog=$(wait_window "Выберите проверочную работу")
expect_focus "$dialog" "Выберите проверочную работу"
sleep 0.5
type_text "$work/four.exm"
mark_spoken
key Return

student=$(wait_window "$title")
expect_focus "$student" "$title"
expect_spoken "Число в двоичной системе счисления:" "the first task's number"
task=$(spoken_line "Число в двоичной системе счисления:")
step_done "The first task appears"

# "Where am I" (the keypad's Enter, Orca's own key) tells the task again.
key KP_Enter
expect_spoken "$task" "the task on \"where am I\""
step_done "Where am I"

# Right, right, wrong, right: the counts after each, and the next task, without a key.
answered=0 correct=0
for right in 1 1 0 1; do
    answer=$(answer_to "$task")
    [ "$right" = 1 ] || answer=${answer}1
    type_text "$answer"
    mark_spoken
    key Return
    answered=$((answered + 1))
    correct=$((correct + right))
    counts="Выполнено заданий: $answered. Из них выполнено правильно: $correct."
    expect_spoken "$counts" "the counts after answer $answered"
    if [ "$answered" -lt 4 ]; then
        expect_spoken "Введите" "the next task after answer $answered"
        task=$(spoken_line "$counts" | sed "s/^.*$counts //")
        numbers=$(heard_numbers "$task" | wc -l)
        [ "$numbers" -ge 1 ] || fail "no number in the task heard: $task"
        step_done "Answer $answered ($([ "$right" = 1 ] && echo right || echo wrong)), Return"
    fi
done
expect_spoken "Работа завершена. Рекомендуемая оценка: 4" "the grade"
expect_spoken "Еще раз" "what the answer button now does"
step_done "The last answer, Return: the end of the work"
[ -f "$work/result.dat" ] || fail "no report after the last task"

# To "Выход" (answer field, "Еще раз", "Выход") and press it.
key Tab
expect_spoken "Еще раз" "the answer button by its new caption"
step_done "Tab to the answer button"
key Tab
expect_spoken "Выход" "the exit button"
step_done "Tab to Выход"
key space
question=$(wait_window "Уверены?")
expect_focus "$question" "Уверены?"
expect_spoken "Вы действительно хотите выйти?" "the exit question"
step_done "Выход: the question"
key Return
wait_program_end

cat "$transcript"
echo "student road by ear: passed"
