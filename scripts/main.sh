#!/usr/bin/env bash
# Sets up, builds in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
build/release/tests/lexer_check
