# Debian packages the build and the tests need; sourced by run.sh and test.sh.
# As root, missing packages are installed; otherwise they are listed and the script stops.

QHZARN_BUILD_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libcli11-dev"
QHZARN_TEST_PACKAGES="clang libclang-rt-14-dev g++-mingw-w64-i686 wine wine32:i386"
# The Debian package's round trip: cpack's dependency scan (dpkg-shlibdeps, file) and man.
QHZARN_TEST_PACKAGES="$QHZARN_TEST_PACKAGES dpkg-dev file man-db"
# The Python package: its build, its tests and pip's way of building it.
QHZARN_BUILD_PACKAGES="$QHZARN_BUILD_PACKAGES python3-dev"
QHZARN_TEST_PACKAGES="$QHZARN_TEST_PACKAGES python3-pytest python3-setuptools python3-wheel python3-pip"
# The 64-bit Windows build and Wine for it; llvm-dlltool, llvm-nm, llvm-readobj and lld-link for
# the import libraries and the MSVC-mode hosts.
QHZARN_TEST_PACKAGES="$QHZARN_TEST_PACKAGES g++-mingw-w64-x86-64 wine64 llvm lld"

# The ARM64 build and its suite under QEMU; GoogleTest from its source for the target.
QHZARN_TEST_PACKAGES="$QHZARN_TEST_PACKAGES g++-aarch64-linux-gnu qemu-user googletest"

# The WebAssembly module and its page (scripts/web.sh), and their tests in Node and Chromium
# (the font shows GB2312 text in the screenshots).
QHZARN_WASM_PACKAGES="clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 python3"
QHZARN_WEB_TEST_PACKAGES="nodejs chromium fonts-wqy-microhei"

qhzarn_missing_packages() {
    local package missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
    done
    echo "$missing"
}

qhzarn_require_packages() {
    local missing
    missing=$(qhzarn_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages:$missing" >&2
        echo "install them as root (wine32:i386 needs 'dpkg --add-architecture i386' first), then run this again" >&2
        exit 1
    fi
    case "$missing" in
        *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
    esac
    echo "installing:$missing"
    apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}
