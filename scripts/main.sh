#!/usr/bin/env bash
# Sets up, builds everything in Release and runs qzlex on the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
build/release/tools/qzlex examples/Fib.qz
