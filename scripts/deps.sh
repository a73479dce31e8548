#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and benchmarks with. Fast when they are
# already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format git
  libgtest-dev libgmock-dev libbenchmark-dev
  libbz2-dev bzip2
  libcurl4-openssl-dev ca-certificates libcpp-httplib-dev curl
  libwxgtk3.2-dev libwxgtk-webview3.2-dev xvfb xauth xdotool imagemagick fonts-dejavu-core
  g++-mingw-w64-x86-64 dpkg-dev
  libssl-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
echo "deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
