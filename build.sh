#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, and then:
#   ./build.sh run    starts the program (on a desktop)
#   ./build.sh test   runs every test: plain, again under ASan and UBSan, and the fuzz smoke
#   ./build.sh bench  runs the benchmarks
#   ./build.sh package  builds the .deb from a Release build (build-release/radix_*.deb)
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
program_packages=(cmake make g++ qt6-base-dev qt6-charts-dev qt6-translations-l10n fonts-liberation2
    fp-utils)
test_packages=("${program_packages[@]}" clang libclang-rt-14-dev libgtest-dev libgmock-dev
    libbenchmark-dev xvfb xdotool x11-utils imagemagick dpkg-dev file lintian appstream
    desktop-file-utils time)
# Reads the text and its places back from the printed results.
test_packages+=(poppler-utils)
package_packages=("${program_packages[@]}" dpkg-dev file)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

configure_and_build() {
    local folder=$1
    shift
    cmake -S . -B "$folder" "$@"
    cmake --build "$folder" -j "$jobs"
}

run_tests() {
    install_missing "${test_packages[@]}"
    configure_and_build build
    ctest --test-dir build --output-on-failure -j "$jobs"

    configure_and_build build-sanitize -DRADIX_SANITIZE=ON -DRADIX_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DRADIX_FUZZ=ON \
        -DRADIX_TESTS=OFF -DRADIX_BENCHMARKS=OFF -DRADIX_UI=OFF -DRADIX_TOOL=OFF
    # Each reader gets half of the minute the fuzzing has, from a copy of its seeds.
    local fuzzer seeds corpus
    for fuzzer in work_file:corpus result_file:result_corpus; do
        seeds=${fuzzer#*:}
        corpus=$(mktemp -d)
        cp fuzz/"$seeds"/* "$corpus"/
        build-fuzz/fuzz/"${fuzzer%%:*}"_fuzzer -max_total_time=30 -max_len=131072 \
            -print_final_stats=1 "$corpus"
        rm -rf "$corpus"
    done
}

run_program() {
    install_missing "${program_packages[@]}"
    configure_and_build build-run -DCMAKE_BUILD_TYPE=Release -DRADIX_TESTS=OFF \
        -DRADIX_BENCHMARKS=OFF -DRADIX_TOOL=OFF
    exec build-run/app/radix
}

run_benchmarks() {
    install_missing "${test_packages[@]}"
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    build/bench/core_benchmarks
    bench/startup.sh build/app/radix build/bench/startup_reference
    bench/results.sh build/tool/radix-tool build/bench/make_result_file build/bench/result_stages
    build/bench/results_window_bench build/tool/radix-tool build/bench/make_result_file
}

build_package() {
    install_missing "${package_packages[@]}"
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release -DRADIX_TESTS=OFF \
        -DRADIX_BENCHMARKS=OFF
    (cd build-release && cpack -G DEB)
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
