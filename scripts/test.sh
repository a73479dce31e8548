#!/usr/bin/env bash
# From a fresh Debian 12 machine to a passing test suite: installs the packages, checks the
# formatting, builds the core, the tools and the tests for Windows and runs the tests under wine,
# then builds and tests with sanitizers and without.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== packages"
scripts/deps.sh

echo "== formatting"
scripts/check-format.sh

echo "== Windows: core, tools and tests (mingw-w64), tests under wine"
scripts/windows-deps.sh --core
cmake --preset windows >/dev/null
cmake --build --preset windows --target tolvane-sync tolvane-publish tolvane_unit_tests \
  tolvane_integration_tests >/dev/null
ctest --preset windows

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

echo "== default build"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
