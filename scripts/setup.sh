#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, and the npm packages of the Node
# tests; does nothing when all are there.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format clang-tidy libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev flex
    libclang-rt-14-dev valgrind unicode-data neovim)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# Node and npm run qzls's protocol tests; any install of them will do, Debian's when there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
        { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

# The protocol libraries of qzls's Node tests, as pinned in their package-lock.json; installed again
# only when the lock file changed since the last install.
node_tests=$(dirname "$0")/../tests/lsp-node
if [ ! -f "$node_tests/node_modules/.package-lock.json" ] ||
    [ "$node_tests/package-lock.json" -nt "$node_tests/node_modules/.package-lock.json" ]; then
    (cd "$node_tests" && npm ci --no-audit --no-fund)
fi
