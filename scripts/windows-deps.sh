#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian has no Windows build of, from Debian's own
# source packages, into a cache outside the build tree (reused when present).
#   TOLVANE_WINDOWS_DEPS  where the cache lies (default: ~/.cache/tolvane/windows-deps)
set -euo pipefail

prefix="${TOLVANE_WINDOWS_DEPS:-$HOME/.cache/tolvane/windows-deps}"
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar

enable_source_packages() {
  if apt-get source --print-uris bzip2 >/dev/null 2>&1; then return; fi
  echo "windows-deps: enabling Debian source packages"
  local sudo=()
  if ((EUID != 0)); then sudo=(sudo); fi
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$list" ]] || continue
    "${sudo[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$list"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    "${sudo[@]}" sed -i -E 's/^deb (http[^ ]+ [^ ]+ .*)$/deb \1\ndeb-src \1/' /etc/apt/sources.list
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

build_bzip2() {
  if [[ -f "$prefix/lib/libbz2.a" && -f "$prefix/include/bzlib.h" ]]; then
    echo "windows-deps: libbz2 present in $prefix"
    return
  fi
  enable_source_packages
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  echo "windows-deps: building libbz2 from Debian's source package"
  (cd "$work" && apt-get source -qq --download-only bzip2 >/dev/null 2>&1 &&
    dpkg-source -x ./*.dsc src >/dev/null 2>&1)
  local objects=()
  for unit in blocksort huffman crctable randtable compress decompress bzlib; do
    "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c "$work/src/$unit.c" -o "$work/$unit.o"
    objects+=("$work/$unit.o")
  done
  mkdir -p "$prefix/lib" "$prefix/include"
  "$ar" rcs "$prefix/lib/libbz2.a" "${objects[@]}"
  cp "$work/src/bzlib.h" "$prefix/include/"
}

build_bzip2
