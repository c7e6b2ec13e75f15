#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test, then
# builds the project (release build in build/).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
# shellcheck source=scripts/phases.sh
. "$here/scripts/phases.sh"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# The 32-bit NSS module links Debian's i386 libcrypto (libssl-dev:i386).
phase_start packages
$SUDO dpkg --add-architecture i386
$SUDO apt-get update -q
# slapd is a test peer only: without this answer its package configures a
# system server on *:389, which would take the port from the peers that the
# tests start on loopback addresses.
echo "slapd slapd/no_configuration boolean true" | $SUDO debconf-set-selections
# shellcheck disable=SC2046
$SUDO apt-get install -y -q --no-install-recommends $(grep -v '^\s*#' scripts/packages.txt | grep -v '^\s*$')

phase_end

# The product only, with gcc: the test command builds it again with clang,
# with the tests, in its own tree.
phase_start "release build"
# A tree that an older set-up made with another generator is made afresh.
if [ -f build/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/CMakeCache.txt; then
  rm -rf build
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJUVO_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
phase_end
