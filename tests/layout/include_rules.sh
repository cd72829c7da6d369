#!/usr/bin/env bash
# The house's rules on includes, checked against the sources: which core folder may include
# which, that the window modules include only the common layer and the core, and that the core
# knows nothing of Qt, the windows or the tool, and that the windows make no file calls of their own.
# include_rules.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2
failures=0

fail() {
    echo "include_rules: $*" >&2
    failures=$((failures + 1))
}

# The project's includes of a folder, as "file:included".
includes_of() {
    grep -rHoE '^#include "[^"]+"' "$1" --include='*.h' --include='*.cpp' |
        sed -E 's/:#include "/:/; s/"$//'
}

# What each core folder may include besides itself: the folders below it, and for the run the
# work and the report it makes.
declare -A core_allowed=(
    [text]=""
    [files]="text"
    [work]="text files"
    [report]="text files"
    [results]="text files report"
    [run]="text files work report"
)
for folder in "${!core_allowed[@]}"; do
    [ -d "core/$folder" ] || fail "core/$folder is missing"
done
for folder in core/*/; do
    folder=${folder%/}
    name=${folder#core/}
    [ -n "${core_allowed[$name]+set}" ] || fail "$folder: a core folder the rules do not know"
done
while IFS=: read -r file included; do
    from=${file#core/}
    from=${from%%/*}
    case $included in
    core/*)
        to=${included#core/}
        to=${to%%/*}
        [ "$to" = "$from" ] && continue
        [[ " ${core_allowed[$from]:-} " == *" $to "* ]] ||
            fail "$file includes $included: core/$from may include only: ${core_allowed[$from]:-itself}"
        ;;
    ui/* | tool/* | app/*) fail "$file includes $included: the core includes nothing above it" ;;
    esac
done < <(includes_of core)
if grep -rlE '^#include <Q' core; then
    fail "the files above include Qt: the core is plain C++ and POSIX"
fi
for file in core/*.h core/*.cpp; do
    [ -e "$file" ] && fail "$file: every core file belongs to a folder of its subject"
done

# The window modules include the common layer and the core, never each other; the start puts
# them together, and the loadable module's entry holds its two windows.
for module in ui/*/; do
    module=${module%/}
    name=${module#ui/}
    [ "$name" = start ] && continue
    while IFS=: read -r file included; do
        case $included in
        ui/common/* | "$module"/* | core/*) ;;
        ui/*) fail "$file includes $included: ui/$name includes only ui/common/ and the core" ;;
        tool/* | app/*) fail "$file includes $included: the windows do not include the tool or the program" ;;
        esac
    done < <(includes_of "$module")
done
while IFS=: read -r file included; do
    case $included in
    ui/common/*) ;;
    ui/*) fail "$file includes $included: ui/common/ includes no window module" ;;
    esac
done < <(includes_of ui/common)

# The windows reach files only through the core.
if grep -rnE '^#include <(fcntl\.h|unistd\.h|sys/[a-z]+\.h|dirent\.h)>' ui; then
    fail "the windows above include POSIX file headers: files are the core's"
fi

if ((failures)); then
    echo "include_rules: $failures broken" >&2
    exit 1
fi
echo "include_rules: the core's folders and the window modules keep their order"
