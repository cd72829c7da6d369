#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, and then:
#   ./build.sh run    starts the program (on a desktop)
#   ./build.sh test   runs every test: plain, again under ASan and UBSan (the reader's and the
#                     windows' under TSan), and the fuzz smoke
#   ./build.sh bench  runs the benchmarks
#   ./build.sh package  builds the .deb from a Release build (build-release/radix_*.deb)
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
program_packages=(cmake make g++ qt6-base-dev qt6-charts-dev qt6-translations-l10n fonts-liberation2
    libqt6svg6 fp-utils dpkg-dev)
test_packages=("${program_packages[@]}" clang libclang-rt-14-dev libgtest-dev libgmock-dev
    libbenchmark-dev xvfb xdotool x11-utils imagemagick dpkg-dev file lintian appstream
    desktop-file-utils time groff-base)
# pdftotext reads the printed variants and results back, with the places of their texts.
test_packages+=(poppler-utils)
# The share checks serve and mount shares of their own; ss (iproute2) finds them free ports.
test_packages+=(samba gvfs-backends gvfs-fuse libglib2.0-bin dbus openssh-server sshfs fuse3 iproute2)
# A writer with its clock off runs under libfaketime.
test_packages+=(libfaketime)
# The screen reader check runs Orca over the program on an accessibility bus of its own.
test_packages+=(orca speech-dispatcher at-spi2-core)
package_packages=("${program_packages[@]}" dpkg-dev file)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "build.sh: these Debian packages are missing: ${missing[*]}" >&2
            echo "build.sh: there is no sudo here; as root, run:" >&2
            echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    # The share tests start a Samba and an sshd of their own: the packages' system daemons are
    # kept from starting, where nothing keeps them so already, and from starting at the next
    # boot, unless the machine had them so before.
    local enabled_before
    enabled_before=$(enabled_services)
    local policy=/usr/sbin/policy-rc.d made_policy=false
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod 0755 "$policy"
        made_policy=true
    fi
    # sudo resets the environment: the frontend is set on its far side.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install \
        -y "${missing[@]}"
    if $made_policy; then
        "${sudo[@]}" rm -f "$policy"
    fi
    local unit
    for unit in $(comm -13 <(echo "$enabled_before") <(enabled_services)); do
        echo "build.sh: $unit was enabled by the install; disabling it again"
        "${sudo[@]}" systemctl disable --no-reload "$unit" >/dev/null 2>&1 ||
            echo "build.sh: could not disable $unit" >&2
    done
}

# The services started at boot, one a line, sorted; none where there is no systemctl.
enabled_services() {
    if command -v systemctl >/dev/null; then
        systemctl list-unit-files --type=service --state=enabled --no-legend --no-pager 2>/dev/null |
            awk '{print $1}' | sort || true
    fi
}

# The build and the tests speak UTF-8 whatever the caller's locale (a fresh system or a
# container has none set); C.UTF-8 exists on every Debian. The program started by "run" keeps
# the caller's own.
in_utf8_locale() {
    env -u LANGUAGE LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@"
}

configure_and_build() {
    local folder=$1
    shift
    in_utf8_locale cmake -S . -B "$folder" "$@"
    in_utf8_locale cmake --build "$folder" -j "$jobs"
}

# What "run" builds; the tests build it the same way and start it, so that they fail whenever
# "./build.sh run" would.
build_program() {
    configure_and_build build-run -DCMAKE_BUILD_TYPE=Release -DRADIX_TESTS=OFF \
        -DRADIX_BENCHMARKS=OFF -DRADIX_TOOL=OFF
}

# The share checks (servers and mounts of their own) and the cases that need another user run
# as root: an ordinary user is asked for the sudo password once, here, and it is kept fresh
# while the tests run (tests/as_root.sh).
keep_sudo_for_tests() {
    [ "$(id -u)" -eq 0 ] && return 0
    if ! command -v sudo >/dev/null; then
        echo "build.sh: the share checks need root, and there is no sudo here: run as root" >&2
        exit 1
    fi
    echo "build.sh: the share checks and a few permission tests run as root, through sudo"
    sudo -v
    # Its sleep goes with it, rather than standing for up to a minute after the tests.
    (
        trap 'kill "$nap" 2>/dev/null; exit 0' TERM
        while :; do
            sleep 60 &
            nap=$!
            wait "$nap"
            sudo -n -v 2>/dev/null || exit 0
        done
    ) &
    sudo_keeper=$!
    trap 'kill "$sudo_keeper" 2>/dev/null' EXIT
}

run_tests() {
    local services_before
    services_before=$(enabled_services)
    install_missing "${test_packages[@]}"
    keep_sudo_for_tests
    build_program
    in_utf8_locale bash tests/e2e/first_start.sh build-run/app/radix build-run/first-start
    check_package_reproducible

    configure_and_build build
    in_utf8_locale ctest --test-dir build --output-on-failure -j "$jobs"

    configure_and_build build-sanitize -DRADIX_SANITIZE=ON -DRADIX_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        in_utf8_locale ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    run_thread_sanitizer_tests

    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DRADIX_FUZZ=ON \
        -DRADIX_TESTS=OFF -DRADIX_BENCHMARKS=OFF -DRADIX_UI=OFF -DRADIX_TOOL=OFF
    # Each reader gets half of the minute the fuzzing has, from a copy of its seeds, which hold
    # a class's result file of hundreds of kilobytes; lengths up to a megabyte, reached at once
    # rather than grown to slowly, so that the run tries inputs of a real file's size.
    local fuzzer seeds corpus
    for fuzzer in work_file:corpus result_file:result_corpus; do
        seeds=${fuzzer#*:}
        corpus=$(mktemp -d)
        cp fuzz/"$seeds"/* "$corpus"/
        in_utf8_locale build-fuzz/fuzz/"${fuzzer%%:*}"_fuzzer -max_total_time=30 \
            -max_len=1048576 -len_control=0 -rss_limit_mb=4096 -print_final_stats=1 "$corpus"
        rm -rf "$corpus"
    done
    check_services_as_before "$services_before"
}

# The tests leave the machine's boot as they found it: no service enabled that was not.
check_services_as_before() {
    local added
    added=$(comm -13 <(echo "$1") <(enabled_services))
    if [ -n "$added" ]; then
        echo "build.sh: the test command left services enabled that were not before:" $added >&2
        exit 1
    fi
    echo "services: none enabled that was not before the tests"
}

# The result file's reader runs worker threads and queues, and the windows hand their work to
# thread pools: the reader's tests, the tool's that read through it, and the window tests, again
# under ThreadSanitizer, which halts on the first race. Qt is not built with it: tests/tsan.supp
# leaves Qt's libraries unseen, and nothing more. The windows' tests fork writers of their own,
# which start threads (die_after_fork); the window tests run as ctest runs them.
run_thread_sanitizer_tests() {
    in_utf8_locale cmake -S . -B build-tsan -DRADIX_THREAD_SANITIZE=ON -DRADIX_BENCHMARKS=OFF
    in_utf8_locale cmake --build build-tsan -j "$jobs" --target core_tests tool_tests ui_tests
    local tsan=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp
    TSAN_OPTIONS=$tsan in_utf8_locale build-tsan/tests/core_tests \
        --gtest_filter='ParseResultText*:ReadResultFile*:SegmentedReading*'
    TSAN_OPTIONS=$tsan in_utf8_locale build-tsan/tests/tool/tool_tests --gtest_filter='Results*'
    TSAN_OPTIONS=$tsan:die_after_fork=0 QT_QPA_PLATFORM=offscreen LANG=C LC_ALL=C \
        build-tsan/tests/ui/ui_tests
}

run_program() {
    # Said before minutes of installing and building, not after.
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "build.sh: there is no graphical desktop here (neither DISPLAY nor WAYLAND_DISPLAY" \
            "is set): run this from a desktop session, or name a display, e.g. DISPLAY=:0" >&2
        exit 1
    fi
    install_missing "${program_packages[@]}"
    build_program
    exec build-run/app/radix
}

run_benchmarks() {
    install_missing "${test_packages[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    in_utf8_locale build/bench/core_benchmarks
    in_utf8_locale bench/startup.sh build/app/radix build/bench/startup_reference
    in_utf8_locale bench/results.sh build/tool/radix-tool build/bench/make_result_file \
        build/bench/result_stages
    in_utf8_locale bench/results_cores.sh build/tool/radix-tool build/bench/make_result_file
    in_utf8_locale build/bench/results_window_bench build/tool/radix-tool \
        build/bench/make_result_file
    in_utf8_locale bench/share_append.sh build/bench/share_append
}

# The time of the last commit (outside a clone, the changelog's), which every file of the
# package carries, so that the same sources always give the same package bytes.
source_date_epoch() {
    git log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l packaging/changelog -STimestamp
}

# Builds the .deb from a Release build in the folder given.
package_in() {
    local folder=$1
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(source_date_epoch)}
    export SOURCE_DATE_EPOCH
    configure_and_build "$folder" -DCMAKE_BUILD_TYPE=Release -DRADIX_TESTS=OFF \
        -DRADIX_BENCHMARKS=OFF
    (cd "$folder" && in_utf8_locale cpack -G DEB)
}

build_package() {
    install_missing "${package_packages[@]}"
    package_in build-release
}

# The package as "./build.sh package" makes it, twice from two folders: the same bytes.
check_package_reproducible() {
    package_in build-release
    package_in build-release-again
    local first second
    first=$(ls build-release/radix_*.deb)
    second=$(ls build-release-again/radix_*.deb)
    cmp "$first" "$second" || {
        echo "build.sh: two builds of the same sources gave different packages" >&2
        exit 1
    }
    echo "package: the same bytes from two builds ($first)"
}

case "${1:-}" in
    run) run_program ;;
    test) run_tests ;;
    bench) run_benchmarks ;;
    package) build_package ;;
    *)
        echo "usage: $0 run|test|bench|package" >&2
        exit 2
        ;;
esac
