#!/usr/bin/env bash
# clang-tidy over every .cpp file of the product folders, which it takes from .clang-tidy's
# HeaderFilterRegex: the one list of them, so that the headers checked and the files checked are the
# same folders. Reads the compile commands of a build (by default build/ci-clang, as .ci/run makes it);
# a file that no target of that build compiles, such as the wasm module's, gets the flags of its
# neighbours. Fails on any finding.
#   scripts/tidy.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci-clang}

if [ ! -f "$build/compile_commands.json" ]; then
    echo "No $build/compile_commands.json: configure and build first (cmake --preset ci-clang && cmake --build --preset ci-clang)" >&2
    exit 2
fi

# The alternation of folder names in HeaderFilterRegex: '(^|/)(util|lexer|...)/.*\.h$'.
folder_list=$(grep -oP "^HeaderFilterRegex: '.*?\(\K[A-Za-z0-9_|-]+(?=\)/)" .clang-tidy || true)
if [ -z "$folder_list" ]; then
    echo "No list of folders found in .clang-tidy's HeaderFilterRegex" >&2
    exit 2
fi
IFS='|' read -r -a folders <<<"$folder_list"

# A pathspec's * matches / as well: lexer/*.cpp takes in lexer/core/ and any folder yet to come.
pathspecs=()
for folder in "${folders[@]}"; do
    pathspecs+=("$folder/*.cpp")
done

git ls-files -z --cached --others --exclude-standard -- "${pathspecs[@]}" |
    xargs -0 -r -n 2 -P "$(nproc)" clang-tidy --quiet -p "$build"
