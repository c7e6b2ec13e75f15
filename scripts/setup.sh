#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test, then
# builds the project (release build in build/).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# The 32-bit NSS module links Debian's i386 libcrypto (libssl-dev:i386).
$SUDO dpkg --add-architecture i386
$SUDO apt-get update -q
# shellcheck disable=SC2046
$SUDO apt-get install -y -q --no-install-recommends $(grep -v '^\s*#' scripts/packages.txt | grep -v '^\s*$')

# The product only: the test command builds the tests in its own tree.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJUVO_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
