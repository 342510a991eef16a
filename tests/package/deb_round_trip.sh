#!/usr/bin/env bash
# The Debian package end to end: makes it from a build with cpack, installs it with dpkg, builds
# the consumers (C++ and C) against /usr with CMake and with pkg-config and runs them, runs
# /usr/bin/qh2zarn, `man qh2zarn` and the Python module with the system's Python, and purges the package again.
#
#     tests/package/deb_round_trip.sh BUILD_DIR
#
# Installing a package needs root; as another user the round trip is skipped.
set -euo pipefail

if [ "$#" -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$(cd "$1" && pwd)"
work="$build_dir/deb_round_trip"
package=qhzarn

if [ "$(id -u)" -ne 0 ]; then
    echo "deb round trip: skipped, installing a package needs root"
    exit 0
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "deb round trip: the package $package is installed already; remove it first (dpkg -r $package)" >&2
    exit 1
fi

# dpkg takes one caller at a time; wait while another one holds its lock.
dpkg_waiting() {
    local attempt errors
    for attempt in $(seq 60); do
        if errors=$(dpkg "$@" 2>&1 >/dev/null); then
            return 0
        fi
        case "$errors" in
            *lock*) sleep 5 ;;
            *)
                echo "$errors" >&2
                return 1
                ;;
        esac
    done
    echo "deb round trip: dpkg stayed locked" >&2
    return 1
}

fail() {
    echo "deb round trip: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/deb/${package}_*.deb)
echo "deb round trip: $(basename "$deb")"

# Images that leave out manual pages (path-exclude) keep this one.
dpkg_waiting --path-include="/usr/share/man/man1/qh2zarn.1*" -i "$deb"
trap 'dpkg_waiting --purge "$package" || echo "deb round trip: could not remove $package" >&2' EXIT

cmake -S "$source_dir/tests/package/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log" >&2; fail "the consumers do not configure against /usr"; }
grep -q "QhZarn .* from /usr/lib/" "$work/cmake.log" || fail "find_package(QhZarn) did not find the package in /usr"
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the consumers do not build"; }
"$work/cmake/consumer"
"$work/cmake/c_consumer"

# shellcheck disable=SC2046
c++ -std=c++20 "$source_dir/tests/package/consumer/main.cpp" $(pkg-config --cflags --libs qhzarn) -o "$work/consumer"
# shellcheck disable=SC2046
cc -std=c99 "$source_dir/tests/package/consumer/main.c" $(pkg-config --cflags --libs qhzarn_c) -o "$work/c_consumer"
"$work/consumer"
"$work/c_consumer"

[ "$(command -v qh2zarn)" = /usr/bin/qh2zarn ] || fail "qh2zarn is not /usr/bin/qh2zarn"
/usr/bin/qh2zarn --version
sample="$source_dir/samples/sample.qh315"
cmp <(/usr/bin/qh2zarn "$sample") <("$build_dir/tools/qh2zarn/qh2zarn" "$sample") ||
    fail "/usr/bin/qh2zarn converts the sample differently from the build"
manual=$(MANPAGER=cat man qh2zarn 2>&1) || fail "man qh2zarn: $manual"
grep -q "qh2zarn" <<<"$manual" || fail "man qh2zarn shows no manual page"
cmp <(cd / && /usr/bin/python3 -I -m qhzarn "$sample") <(/usr/bin/qh2zarn "$sample") ||
    fail "the system's Python does not convert the sample with the installed module as qh2zarn does"

trap - EXIT
dpkg_waiting --purge "$package"
[ ! -e /usr/bin/qh2zarn ] && [ ! -e /usr/lib/python3/dist-packages/qhzarn ] && [ ! -e "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libqhzarn.so.1" ] ||
    fail "removing $package left files behind"
echo "deb round trip: installed, used and removed"
