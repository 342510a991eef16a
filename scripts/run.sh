#!/usr/bin/env bash
# The main job: builds and installs the converter into ./out/default (the shared library, the
# C++ API, the qh2zarn tool) and converts the bundled sample, shown as a hex dump.
# Further arguments go to qh2zarn instead of the sample, e.g. scripts/run.sh -o out.zarn in.qh315
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
qhzarn_require_packages $QHZARN_BUILD_PACKAGES

cmake --preset default >/dev/null
cmake --build --preset default
cmake --install build/default >/dev/null
echo "installed into $(pwd)/out/default"

if [ "$#" -eq 0 ]; then
    set -- --hex samples/sample.qh315
fi
exec out/default/bin/qh2zarn "$@"
