#!/usr/bin/env bash
# From a fresh Debian 12 machine to a passing test suite: installs the packages, checks the
# formatting, compiles the core for Windows, then builds and tests with sanitizers and without.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== packages"
scripts/deps.sh

echo "== formatting"
scripts/check-format.sh

echo "== Windows core library (mingw-w64)"
scripts/windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
echo "windows: libtolvane.a built"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

echo "== default build"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
