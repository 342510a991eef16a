#!/usr/bin/env bash
# Runs every test: the native suite (with the benchmark's quick mode), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the thread stress test under ThreadSanitizer,
# each fuzzer for about a minute, and the 32-bit Windows DLL under Wine, also on random cases
# whose results come from the native library.
# The suite is also built for 64-bit ARM Linux and run under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
qhzarn_require_packages $QHZARN_BUILD_PACKAGES $QHZARN_TEST_PACKAGES

jobs=$(nproc)
step() { printf '\n== %s\n' "$*"; }

build_and_test() {
    local preset=$1
    shift
    step "$preset"
    cmake --preset "$preset" "$@" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" -j "$jobs"
}

build_and_test default
diff_cases="$(pwd)/build/default/win32_diff_cases.txt"
build/default/tests/export/make_diff_cases "$diff_cases" 3000 20261222

build_and_test asan
build_and_test tsan
build_and_test fuzz
build_and_test win32 "-DQHZARN_DIFF_CASES=$diff_cases"
cmake --install build/win32 >/dev/null

build_and_test aarch64

step "all tests passed"
