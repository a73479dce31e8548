#!/usr/bin/env bash
# From a fresh Debian 12 machine to a passing test suite: installs the packages, checks the
# formatting and the layers, builds the core, the tools, the tests and the launcher for Windows
# and runs the tests and the launcher's own checks under wine, then builds and tests with
# sanitizers and without, and runs each fuzz target for a few seconds.
#   test.sh [--no-deps] [windows|asan|default|fuzz]...
#     --no-deps  skips the package and Windows-dependency steps (a machine that has them)
#     a list of presets runs only those builds, in that order
set -euo pipefail
cd "$(dirname "$0")/.."

deps=true presets=()
for arg in "$@"; do
  case "$arg" in
    --no-deps) deps=false ;;
    windows | asan | default | fuzz) presets+=("$arg") ;;
    *) echo "test: unknown argument $arg" >&2 && exit 2 ;;
  esac
done
((${#presets[@]} > 0)) || presets=(windows asan default fuzz)

if $deps; then
  echo "== packages"
  scripts/deps.sh
fi

echo "== formatting and layers"
scripts/check-format.sh
scripts/check-layers.sh

for preset in "${presets[@]}"; do
  case "$preset" in
    windows)
      echo "== Windows: core, tools, tests and the launcher (mingw-w64), tests under wine"
      if $deps; then scripts/windows-deps.sh; fi
      cmake --preset windows >/dev/null
      cmake --build --preset windows --target tolvane-updater tolvane-sync tolvane-publish \
        tolvane-hosts tolvane_unit_tests tolvane_integration_tests >/dev/null
      ;;
    asan)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
      cmake --preset asan >/dev/null
      cmake --build --preset asan
      ;;
    default)
      echo "== default build"
      cmake --preset default >/dev/null
      cmake --build --preset default
      ;;
    fuzz)
      echo "== fuzz targets, 8 s each on their seeds and regression inputs"
      scripts/fuzz.sh 8
      continue
      ;;
  esac
  ctest --preset "$preset"
  if [[ $preset == windows ]]; then
    echo "== the Windows launcher under wine: its window, an update run, the news engine's mode, its"
    echo "   replacement through Update.bat, and its layout at 200 %"
    scripts/build-windows.sh --no-deps --check
  fi
done
