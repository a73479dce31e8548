#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian has no Windows build of (libbz2,
# libsodium, wxWidgets; cpp-httplib's header), from Debian's own
# source packages, into a cache outside the build tree (reused when present).
#   windows-deps.sh [--core]   --core: only what the core and the tests need (no wxWidgets)
#   TOLVANE_WINDOWS_DEPS       where the cache lies (default: ~/.cache/tolvane/windows-deps)
set -euo pipefail

prefix="${TOLVANE_WINDOWS_DEPS:-$HOME/.cache/tolvane/windows-deps}"
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar

# Scratch folders, removed when the script ends, however it ends.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
new_scratch() {
  scratch+=("$(mktemp -d)")
  work="${scratch[-1]}"
}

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

# Says what it builds ($2), then unpacks Debian's source package $1 into $work/src, $work being a
# fresh scratch folder (the caller declares `local work`).
unpack_source() {
  enable_source_packages
  new_scratch
  echo "windows-deps: $2"
  (cd "$work" && apt-get source -qq --download-only "$1" >/dev/null 2>&1 &&
    dpkg-source -x ./*.dsc src >/dev/null 2>&1)
}

build_bzip2() {
  if [[ -f "$prefix/lib/libbz2.a" && -f "$prefix/include/bzlib.h" ]]; then
    echo "windows-deps: libbz2 present in $prefix"
    return
  fi
  local work
  unpack_source bzip2 "building libbz2 from Debian's source package"
  local objects=()
  for unit in blocksort huffman crctable randtable compress decompress bzlib; do
    "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c "$work/src/$unit.c" -o "$work/$unit.o"
    objects+=("$work/$unit.o")
  done
  mkdir -p "$prefix/lib" "$prefix/include"
  "$ar" rcs "$prefix/lib/libbz2.a" "${objects[@]}"
  cp "$work/src/bzlib.h" "$prefix/include/"
}

# Debian's own package holds the library compiled for Linux; its source has the header-only form.
fetch_httplib() {
  if [[ -f "$prefix/include/httplib.h" ]]; then
    echo "windows-deps: cpp-httplib present in $prefix"
    return
  fi
  local work
  unpack_source cpp-httplib "taking cpp-httplib's header from Debian's source package"
  mkdir -p "$prefix/include"
  cp "$work/src/httplib.h" "$prefix/include/"
}

build_libsodium() {
  if [[ -f "$prefix/lib/libsodium.a" && -f "$prefix/include/sodium.h" ]]; then
    echo "windows-deps: libsodium present in $prefix"
    return
  fi
  local work
  unpack_source libsodium "building libsodium from Debian's source package (a few minutes)"
  # Debian's source carries no generated configure script; autoreconf makes it.
  (cd "$work/src" &&
    { autoreconf -fi >"$work/autoreconf.log" 2>&1 || { tail -40 "$work/autoreconf.log"; exit 1; }; } &&
    ./configure --host=x86_64-w64-mingw32 --build="$(gcc -dumpmachine)" CC="$cc" \
      --prefix="$prefix" --disable-shared --enable-static --disable-dependency-tracking \
      >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; return 1; }
    make -j"$(nproc)" >"$work/make.log" 2>&1 || { tail -60 "$work/make.log"; return 1; }
    make install >/dev/null)
}

build_wxwidgets() {
  if [[ -x "$prefix/wx/bin/wx-config" ]]; then
    echo "windows-deps: wxWidgets present in $prefix/wx"
    return
  fi
  local work
  unpack_source wxwidgets3.2 "building wxWidgets 3.2 for MSW from Debian's source package (about 10 minutes on 2 cores)"
  # Debian's source has no bundled image or XML libraries: the launcher needs neither (its skins
  # are drawn in code), so they are left out, and with them the libraries that depend on them.
  (cd "$work/src" && mkdir build-msw && cd build-msw &&
    ../configure --host=x86_64-w64-mingw32 --build="$(gcc -dumpmachine)" \
      CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
      --prefix="$prefix/wx" --with-msw --disable-shared --enable-webview --disable-compat30 \
      --without-libpng --without-libjpeg --without-libtiff --without-zlib --without-expat \
      --without-regex --without-liblzma --without-opengl --disable-svg --disable-xrc --enable-webviewie \
      --disable-richtext --disable-stc --disable-ribbon --disable-propgrid --disable-aui \
      --disable-html --disable-mediactrl --disable-sound --disable-debugreport \
      >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; return 1; }
    make -j"$(nproc)" >"$work/make.log" 2>&1 || { tail -60 "$work/make.log"; return 1; }
    make install >/dev/null)
}

build_bzip2
build_libsodium
fetch_httplib
if [[ "${1:-}" != --core ]]; then build_wxwidgets; fi
