#!/usr/bin/env bash
# CI of the Debian packages, run as root: builds them (scripts/package.sh), lints them with lintian,
# installs them with dpkg, checks the installed programs, manual pages, development files (a consumer
# built with find_package and with pkg-config) and Vim and Neovim files, then removes and purges them
# and checks that nothing they installed is left. The packages are removed again whatever fails.
# The build folder is the first argument or VASTREL_PACKAGE_BUILD, as for scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: run as root: it installs and removes the packages" >&2
    exit 2
fi

packages_dir=build/packages
scratch=$(mktemp -d)
names=()

# Purges those of the packages that dpkg knows in any state.
purge_packages() {
    local known=()
    [ ${#names[@]} -eq 0 ] ||
        mapfile -t known < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${names[@]}" 2>/dev/null |
            awk '$1 != "not-installed" { print $2 }')
    [ ${#known[@]} -eq 0 ] || dpkg --purge "${known[@]}" >/dev/null
}
trap 'purge_packages; rm -rf "$scratch"' EXIT

fail() {
    echo "ci-packages: $*" >&2
    exit 1
}

step() {
    printf '\n--- %s\n' "$*"
}

step "building the packages"
scripts/package.sh "$@"
debs=("$packages_dir"/*.deb)
for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
done
version=$(dpkg-deb -f "${debs[0]}" Version)

step "lintian: no error and no warning (informational tags shown)"
lintian --fail-on error,warning --display-info --pedantic "${debs[@]}"

# What exists before the packages come, so that their removal can be compared with it. A package left
# from an earlier run that stopped halfway goes first.
purge_packages
snapshot() {
    find /usr /etc -xdev | LC_ALL=C sort
}
snapshot >"$scratch/before"

step "installing ${names[*]}"
dpkg -i "${debs[@]}"
dpkg -L "${names[@]}" | LC_ALL=C sort -u >"$scratch/installed"

step "the programs and their manual pages, from the installed paths"
for program in qzlex qzls; do
    [ "$(command -v "$program")" = /usr/bin/$program ] || fail "$program is not /usr/bin/$program"
    [ "$($program --version)" = "$program $version" ] || fail "$program --version is not '$program $version'"
    [ "$(man -w "$program")" = /usr/share/man/man1/$program.1.gz ] || fail "man -w $program finds no installed page"
done

step "an outside consumer of the development package, with find_package and with pkg-config"
cmake -S tests/consumer -B "$scratch/consumer-cmake" -G Ninja >/dev/null
cmake --build "$scratch/consumer-cmake" >/dev/null
"$scratch/consumer-cmake/consumer"
# shellcheck disable=SC2046 # pkg-config's flags are meant to split into words
c++ -o "$scratch/consumer-pkg-config" tests/consumer/Consumer.cpp $(pkg-config --cflags --libs vastrel-diagnostics)
"$scratch/consumer-pkg-config"

step "Vim and Neovim, with their defaults and no user files, recognise and highlight a .qz file"
mkdir -p "$scratch/home"
printf 'func <int> main() { return 40 =- 2 }\n' >"$scratch/sample.qz"
# The file type, the syntax group of the keyword and the bad operator, the groups they are shown with,
# and where the syntax file came from.
query='call writefile([&filetype, synIDattr(synID(1, 1, 1), "name"), synIDattr(synIDtrans(synID(1, 1, 1)), "name"),'
query+=' synIDattr(synID(1, 31, 1), "name"), synIDattr(synIDtrans(synID(1, 31, 1)), "name"),'
# shellcheck disable=SC2016 # $QZ_RESULT is the editor's to expand
query+=' matchstr(execute("scriptnames"), "\\S*/syntax/qz.vim")], $QZ_RESULT)'
expected=$(printf '%s\n' qz qzKeyword Statement qzError Error)
check_editor() {
    local name=$1 folder=$2 result=$scratch/$1.result
    [ "$(head -5 "$result")" = "$expected" ] || fail "$name did not highlight the .qz file: $(tr '\n' ' ' <"$result")"
    [ "$(sed -n 6p "$result")" = "$folder/syntax/qz.vim" ] || fail "$name took its syntax from $(sed -n 6p "$result")"
    echo "$name: $(tr '\n' ' ' <"$result")"
}
# Vim enables syntax highlighting only on a terminal, so it gets one from script(1).
HOME=$scratch/home QZ_RESULT=$scratch/vim.result TERM=xterm \
    script -qec "vim -u DEFAULTS -i NONE -c '$query' -c 'qa!' '$scratch/sample.qz'" /dev/null >/dev/null
check_editor vim /usr/share/vim/vimfiles
HOME=$scratch/home QZ_RESULT=$scratch/nvim.result nvim --clean --headless -c "$query" -c 'qa!' "$scratch/sample.qz"
check_editor nvim /usr/share/nvim/site

# Paths that the packages installed, or that appeared since the snapshot, and are still there.
leftovers() {
    snapshot | LC_ALL=C comm -13 "$scratch/before" - >"$scratch/new"
    LC_ALL=C comm -23 "$scratch/installed" "$scratch/before" | while read -r path; do
        [ ! -e "$path" ] || echo "$path"
    done | LC_ALL=C sort -u - "$scratch/new"
}

step "dpkg -r, then --purge: nothing of the packages is left"
dpkg -r "${names[@]}"
left=$(leftovers)
[ -z "$left" ] || fail "left behind by dpkg -r: $left"
purge_packages
names=()
left=$(leftovers)
[ -z "$left" ] || fail "left behind by dpkg --purge: $left"

step "packages"
ls -l "${debs[@]}"
echo "ci-packages passed"
