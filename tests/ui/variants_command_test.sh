#!/usr/bin/env bash
# radix --variants and radix-tool variant, run as a teacher runs them, with no display: exit
# statuses, the reasons on standard error, and the PDF's key holding the answers that
# radix-tool gives for the same variants.
# Usage: variants_command_test.sh RADIX RADIX_TOOL
set -uo pipefail
radix=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export LANG=C.UTF-8 LC_ALL=C.UTF-8
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Sums up to 100 and products up to 99999, two of each.
{
    for _ in $(seq 6); do printf '0\r\n0\r\n'; done
    printf '2\r\n100\r\n0\r\n0\r\n2\r\n99999\r\n'
    for _ in $(seq 6); do printf '0\r\n0\r\n'; done
    printf '4\r\n3\r\n2\r\n1\r\nresult.dat\r\n'
} >"$work/урок.exm"
printf 'not a work\r\n' >"$work/broken.exm"

expect_status() {
    local wanted=$1
    shift
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq "$wanted" ] || fail "$* gave $status, not $wanted: $(cat "$work/err")"
}

expect_status 0 "$radix" --variants "$work/урок.exm" --count 3 --first 5 --pdf "$work/v.pdf"
[ "$(pdfinfo "$work/v.pdf" | awk '/^Pages:/ {print $2}')" -ge 4 ] || fail "too few pages"
key=$(pdftotext -layout "$work/v.pdf" - | tr -s ' \n' '  ')
for number in 5 6 7; do
    expect_status 0 "$tool" variant "$work/урок.exm" "$number"
    expected="Вариант $number"
    while IFS=$'\t' read -r task kind instruction numbers answer; do
        expected+=" $task. $answer"
        case $kind in 7 | 9) ;; *) fail "variant $number: task $task of kind $kind" ;; esac
        grep -qF -- "$instruction" <<<"$key" || fail "variant $number: no \"$instruction\""
        grep -qF -- "${numbers%% *}" <<<"$key" || fail "variant $number: no $numbers"
    done <"$work/out"
    grep -qF -- "$expected" <<<"$key" || fail "the key lacks: $expected"
done

expect_status 0 "$radix" --variants "$work/урок.exm" --count 1 --no-key --pdf "$work/nokey.pdf"
grep -q 'Ключ' <<<"$(pdftotext "$work/nokey.pdf" -)" && fail "--no-key printed a key"
expect_status 0 "$radix" --variants "$work/урок.exm" --count 1 --solutions --pdf "$work/s.pdf"
grep -q 'Складываем столбиком' <<<"$(pdftotext "$work/s.pdf" -)" ||
    fail "--solutions without solutions"

# A title of its own, the key in a file of its own, a class list giving the count.
printf 'Иванов Пётр\nПетрова Анна\n' >"$work/7б.txt"
expect_status 0 "$radix" --variants "$work/урок.exm" --students "$work/7б.txt" --title "Контрольная 7б" \
    --key-file "$work/ключ.pdf" --pdf "$work/класс.pdf"
sheets=$(pdftotext "$work/класс.pdf" - | tr -s ' \n' '  ')
grep -qF 'Контрольная 7б Вариант 1 — Иванов Пётр' <<<"$sheets" || fail "no title or name: $sheets"
grep -qF 'Вариант 2 — Петрова Анна' <<<"$sheets" || fail "no second student"
grep -q 'Вариант 3' <<<"$sheets" && fail "more variants than students"
grep -q 'Ключ' <<<"$sheets" && fail "the key is in the variants' file"
grep -qF 'Ученик — вариант Иванов Пётр — 1 Петрова Анна — 2' \
    <<<"$(pdftotext "$work/ключ.pdf" - | tr -s ' \n' '  ')" || fail "no class list in the key"
expect_status 1 "$radix" --variants "$work/урок.exm" --students "$work/7б.txt" --count 1 \
    --pdf "$work/b.pdf"
grep -q 'в списке класса 2 учеников, а вариантов только 1' "$work/err" || fail "$(cat "$work/err")"

# One limit for variant numbers, here and in radix-tool.
expect_status 0 "$radix" --variants "$work/урок.exm" --count 20 --first 999980 --no-key \
    --pdf "$work/last.pdf"
grep -q 'Вариант 999999' <<<"$(pdftotext "$work/last.pdf" -)" || fail "no variant 999999"
expect_status 0 "$tool" variant "$work/урок.exm" 999999
expect_status 2 "$radix" --variants "$work/урок.exm" --count 20 --first 999990 --pdf "$work/x.pdf"
grep -q 'последний вариант 1000009 больше 999999' "$work/err" || fail "$(cat "$work/err")"
expect_status 2 "$tool" variant "$work/урок.exm" 1000000

# A bad work and a file that cannot be written: 1, with the reason in Russian.
expect_status 1 "$radix" --variants "$work/broken.exm" --count 2 --pdf "$work/b.pdf"
grep -q 'не является корректным файлом проверочной работы: строка 1' "$work/err" ||
    fail "bad work: $(cat "$work/err")"
[ -e "$work/b.pdf" ] && fail "a PDF was written for a bad work"
expect_status 1 "$radix" --variants "$work/нет.exm" --count 2 --pdf "$work/b.pdf"
expect_status 1 "$radix" --variants "$work/урок.exm" --count 2 --pdf "$work/нет/v.pdf"
grep -q 'не удалось записать файл .*: нет такого файла или папки' "$work/err" || fail "unwritable: $(cat "$work/err")"

# Output targets: a regular file is replaced, a missing one made and a link followed; a device,
# FIFO, socket or folder is refused in Russian and left as it was.
targets=$work/targets
mkdir "$targets"
node() { stat -c '%F %t:%T %i %s %Y' "$1"; }
printf 'old\n' >"$targets/regular.pdf"
printf 'old\n' >"$targets/linked.pdf"
ln -s linked.pdf "$targets/link.pdf"
mkfifo "$targets/fifo.pdf"
mkdir "$targets/folder.pdf"
refused=(fifo.pdf folder.pdf)
if [ "$(id -u)" -eq 0 ] && mknod "$targets/null.pdf" c 1 3; then
    refused+=(null.pdf)
fi
if command -v python3 >/dev/null &&
    python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
        "$targets/socket.pdf"; then
    refused+=(socket.pdf)
fi
for name in regular.pdf missing.pdf link.pdf; do
    expect_status 0 "$radix" --variants "$work/урок.exm" --count 1 --pdf "$targets/$name"
    head -c 5 "$targets/$name" | grep -q '%PDF-' || fail "$name: no PDF written"
done
[ -L "$targets/link.pdf" ] || fail "the link was replaced instead of followed"
head -c 5 "$targets/linked.pdf" | grep -q '%PDF-' || fail "the link's target was not written"
for name in "${refused[@]}"; do
    before=$(node "$targets/$name")
    expect_status 1 "$radix" --variants "$work/урок.exm" --count 1 --pdf "$targets/$name"
    [ "$(node "$targets/$name")" = "$before" ] || fail "$name was changed"
    grep -q "не удалось записать файл .*$name: это не обычный файл" "$work/err" ||
        fail "$name: $(cat "$work/err")"
    LC_ALL=C grep -q "[A-Za-z]\{4,\}" <<<"$(sed -e "s|$targets/$name||" -e "s|^radix: ||" "$work/err")" &&
        fail "$name: Latin words in $(cat "$work/err")"
done
ln -s fifo.pdf "$targets/to-fifo.pdf"
expect_status 1 "$radix" --variants "$work/урок.exm" --count 1 --pdf "$targets/to-fifo.pdf"
[ -p "$targets/fifo.pdf" ] && [ -L "$targets/to-fifo.pdf" ] || fail "a link to a FIFO: changed"
[ -z "$(find "$targets" -name '.radix-*')" ] || fail "a temporary file was left"

# Wrong usage: 2.
for args in "--count 2 --pdf $work/x.pdf" "--variants $work/урок.exm --pdf $work/x.pdf" \
    "--variants $work/урок.exm --count 2" "--variants $work/урок.exm --count 0 --pdf $work/x.pdf" \
    "--variants $work/урок.exm --count 501 --pdf $work/x.pdf" \
    "--variants $work/урок.exm --count 2 --first 0 --pdf $work/x.pdf" \
    "--variants $work/урок.exm --count 2 --no-key --solutions --pdf $work/x.pdf" \
    "--variants $work/урок.exm --count 2 --pdf $work/x.pdf extra" \
    "--admin --variants $work/урок.exm --count 2 --pdf $work/x.pdf"; do
    # shellcheck disable=SC2086
    expect_status 2 "$radix" $args
    grep -q 'Подробнее: radix --help' "$work/err" || fail "$args: $(cat "$work/err")"
done
grep -q -- '--variants <ФАЙЛ>' <<<"$("$radix" --help)" || fail "--help does not name --variants"

expect_status 1 "$tool" variant "$work/broken.exm" 1
expect_status 2 "$tool" variant "$work/урок.exm" 0
expect_status 2 "$tool" variant "$work/урок.exm"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
