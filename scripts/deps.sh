# Debian packages the build and the tests need; sourced by run.sh and test.sh.
# As root, missing packages are installed; otherwise they are listed and the script stops.

QHZARN_BUILD_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libcli11-dev"
QHZARN_TEST_PACKAGES="clang libclang-rt-14-dev g++-mingw-w64-i686 wine wine32:i386"
QHZARN_TEST_PACKAGES="$QHZARN_TEST_PACKAGES g++-aarch64-linux-gnu qemu-user googletest"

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
