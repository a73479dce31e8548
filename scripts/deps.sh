#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and benchmarks with. Fast when they are
# already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format git clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbz2-dev bzip2 lbzip2 pbzip2 libsodium-dev minisign
  libcurl4-openssl-dev ca-certificates libcpp-httplib-dev curl
  libwxgtk3.2-dev libwxgtk-webview3.2-dev xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
  # GTK's own calls for what wx leaves out (the windows' roles), the clipboard read by the window
  # test, and what scripts/make-icon.sh draws the Windows icon with.
  libgtk-3-dev xclip librsvg2-bin icoutils
  g++-mingw-w64-x86-64 dpkg-dev wine wine64 locales zip unzip autoconf automake libtool
  libssl-dev time nginx osslsigncode openssl
  # Peers of the benchmark of updates by changed parts: rsync-style and binary-diff downloads.
  zsync xdelta3
  # The tools the publisher's push puts a tree on a server or a remote with.
  rsync rclone
  # The manual pages are made from Markdown, and their test opens each with man.
  pandoc man-db
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi

if ((${#missing[@]} == 0)); then
  echo "deps: all ${#packages[@]} packages present"
else
  echo "deps: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The Windows programs run under wine as on a Russian Windows (code page 1251); wine needs the
# Russian locale on the Linux side for that, and to map Cyrillic file names.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "deps: generating the ru_RU.UTF-8 locale"
  "${sudo[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
