#!/usr/bin/env bash
# Runs every test: the native suite (with the benchmark's quick mode), the Debian package's
# round trip (install, use, remove; as root), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the thread stress test under ThreadSanitizer,
# each fuzzer for about a minute, and the 32-bit and 64-bit Windows DLLs under Wine, also on
# random cases whose results come from the native library, with their import libraries and zip
# packages.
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
# What qh2zarn's memory check measured on 2 GiB from a pipe (a CLI test of the default build).
cat build/default/qh2zarn_memory.txt
# The text cases that the other faces check themselves against, written by the default build's tests.
export QHZARN_TEXT_CASES="$(pwd)/build/default/text_cases.txt"
step "Debian package"
bash tests/package/deb_round_trip.sh build/default
diff_cases="$(pwd)/build/default/win32_diff_cases.txt"
build/default/tests/export/make_diff_cases "$diff_cases" 3000 20261222

build_and_test asan
build_and_test tsan
build_and_test fuzz
# Both Windows builds run under one Wine prefix: WINEPREFIX's, or else a 64-bit prefix of the
# build's own (it runs 32-bit programs as well), made on first use.
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$(pwd)/build/wineprefix" WINEARCH=win64
fi
for windows in win32 win64; do
    build_and_test $windows "-DQHZARN_DIFF_CASES=$diff_cases"
    cmake --install build/$windows >/dev/null
done

# The WebAssembly module in Node and its page in Chromium, against the default build's results.
qhzarn_require_packages $QHZARN_WASM_PACKAGES $QHZARN_WEB_TEST_PACKAGES
command -v npm >/dev/null || qhzarn_require_packages npm
npm ci --prefix web/test --no-audit --no-fund --loglevel=error
build_and_test wasm

build_and_test aarch64

step "all tests passed"
