#!/usr/bin/env bash
# The playground: builds the WebAssembly module (the `wasm` preset) and the page into build/playground/,
# then serves that folder on http://127.0.0.1:PORT (8080 unless given).
#   scripts/playground.sh [PORT]
#   scripts/playground.sh --build WASM-BUILD-FOLDER OUT-FOLDER   (build only; what the CMake build runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build() {
    local wasm_build=$1 out=$2
    if [ ! -d "$root/playground/node_modules" ]; then
        echo "playground/node_modules is missing: run scripts/setup.sh" >&2
        exit 1
    fi
    (cd "$root" && cmake --preset wasm -B "$wasm_build" >/dev/null)
    cmake --build "$wasm_build"
    node "$root/playground/build.mjs" "$wasm_build/wasm/qz.wasm" "$out"
}

if [ "${1:-}" = "--build" ]; then
    [ $# -eq 3 ] || { echo "usage: $0 --build WASM-BUILD-FOLDER OUT-FOLDER" >&2; exit 2; }
    build "$2" "$3"
    exit 0
fi
port=${1:-8080}
build "$root/build/wasm" "$root/build/playground"
exec node "$root/playground/serve.mjs" "$root/build/playground" "$port"
