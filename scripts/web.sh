#!/usr/bin/env bash
# Builds the WebAssembly module and its page into build/wasm/web, then serves that folder on
# http://127.0.0.1:8315/ for this computer only, until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
qhzarn_require_packages $QHZARN_BUILD_PACKAGES $QHZARN_WASM_PACKAGES

cmake --preset wasm >/dev/null
cmake --build --preset wasm
exec /usr/bin/python3 web/serve.py build/wasm/web
