#!/usr/bin/env bash
# Installs the Debian packages and the npm packages that the build and the tests need; does nothing
# when all are there.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format clang-tidy libgtest-dev libbenchmark-dev nlohmann-json3-dev flex re2c
    libclang-rt-14-dev valgrind unicode-data vim neovim
    gnuplot-nox  # the benchmark's bar chart
    dpkg-dev lintian man-db pkgconf git pre-commit  # the Debian packages, pkg-config files, manual pages and hook
    emacs-nox  # qzlex's display columns in Emacs's compilation mode
    vim-ale  # qzls under Vim's ALE, set up with the README's lines
    clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32  # the wasm preset
    chromium  # the playground's tests
    elpa-eglot)  # qzls under Emacs's eglot

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# Node and npm run the npm checks; any install of them will do, Debian's when there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
        { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

# The npm packages of the editor checks, exactly as locked, without running their install scripts;
# again only when the lock file differs from the one last installed.
npm_install() {
    local folder=$1
    local stamp=$folder/node_modules/.installed-package-lock.json
    cmp -s "$folder/package-lock.json" "$stamp" && return 0
    echo "Installing the npm packages of $folder"
    (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund)
    cp "$folder/package-lock.json" "$stamp"
}
npm_install "$(dirname "$0")/../editors/vscode"
npm_install "$(dirname "$0")/../tests/qzls/lsp-node"  # the protocol libraries of qzls's Node tests
npm_install "$(dirname "$0")/../playground"  # the playground's editor, bundler and browser driver
npm_install "$(dirname "$0")/../tests/qzlex/sarif"  # Microsoft's SARIF validator, for qzlex's SARIF logs
# The validator's one install script makes its program executable; done here, as scripts are not run.
chmod u+x "$(dirname "$0")/../tests/qzlex/sarif/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
