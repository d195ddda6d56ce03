#!/usr/bin/env bash
# Builds Release with Debian's build flags and writes the Debian packages (vastrel-tools, libvastrel-dev,
# vim-qz) into build/packages/. The build folder is the first argument, or VASTREL_PACKAGE_BUILD, or
# build/packages-release; a folder already configured by this script is built incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-${VASTREL_PACKAGE_BUILD:-build/packages-release}}
output=$PWD/build/packages

# Hardening as Debian builds it, without -g (the packages carry no debug information) and with no
# compiler identification in a .comment section, which Debian's own packaging strips.
export DEB_CXXFLAGS_MAINT_STRIP=-g DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -fno-ident"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVASTREL_BUILD_TESTS=OFF -DVASTREL_BUILD_DEMO=OFF -DVASTREL_BUILD_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build"

rm -rf "$output"
mkdir -p "$output"
(cd "$build" && cpack -G DEB -B "$output" >/dev/null)
rm -rf "$output/_CPack_Packages"
ls -l "$output"/*.deb
