#!/usr/bin/env bash
# Makes what is shipped: the Debian package (build/package/tolvane-updater_VERSION_ARCH.deb) and
# the Windows zips (build/windows-dist/TolvaneUpdater.zip for players and
# TolvaneUpdater-operators.zip, see build-windows.sh).
#   package.sh [--deb-only] [--check] [--sign-windows CERT [--sign-password-file FILE]
#              [--sign-key KEY] [--sign-timestamp URL]]
#     --deb-only  skips the Windows zip
#     --sign-windows CERT  signs the zip's programs with this code-signing certificate (PKCS#12,
#                 or PEM with --sign-key; see sign-windows.sh); without it they stay unsigned
#     --check     then installs the .deb with apt-get into a fresh Debian 12 made by debootstrap
#                 (build/package/debian12, reused) and starts the programs from /usr/bin
#   TOLVANE_UPDATER_VERSION_URL  the operator's http://HOST/test/version.txt (set at build time)
#   TOLVANE_UPDATER_PUBLIC_KEY   the operator's minisign public key(s) the manifests are signed with
#   TOLVANE_UPDATER_CHANNEL      the channel the signed manifests must name (default: live)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out="$root/build/package"

deb_only=false check=false signing=()
while (($# > 0)); do
  case "$1" in
    --deb-only) deb_only=true && shift ;;
    --check) check=true && shift ;;
    --sign-windows | --sign-password-file | --sign-key | --sign-timestamp)
      signing+=("$1" "$2") && shift 2 ;;
    *) echo "package: unknown option $1" >&2 && exit 2 ;;
  esac
done

make_deb() {
  echo "== Debian package"
  scripts/deps.sh
  local url=()
  if [[ -n ${TOLVANE_UPDATER_VERSION_URL:-} ]]; then
    url=(-DTOLVANE_UPDATER_VERSION_URL="$TOLVANE_UPDATER_VERSION_URL")
  fi
  if [[ -n ${TOLVANE_UPDATER_PUBLIC_KEY:-} ]]; then
    url+=(-DTOLVANE_UPDATER_PUBLIC_KEY="$TOLVANE_UPDATER_PUBLIC_KEY")
  fi
  if [[ -n ${TOLVANE_UPDATER_CHANNEL:-} ]]; then
    url+=(-DTOLVANE_UPDATER_CHANNEL="$TOLVANE_UPDATER_CHANNEL")
  fi
  cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCHMARKS=OFF "${url[@]}" >/dev/null
  cmake --build "$out/build" -j "$(nproc)"
  (cd "$out/build" && cpack -G DEB -B "$out" >/dev/null)
  rm -rf "$out/_CPack_Packages"
  deb=$(ls -t "$out"/tolvane-updater_*.deb | head -n 1)
  echo "package: $deb ($(du -h "$deb" | cut -f1))"
  dpkg-deb --field "$deb" Depends | sed 's/^/package: depends on /'
}

# A minimal Debian 12 from the same archive that this machine's apt uses, made once.
fresh_debian() {
  local system="$out/debian12"
  if [[ ! -x $system/usr/bin/apt-get ]]; then
    command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
    local mirror
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null ||
      true)
    echo "package: making a fresh Debian 12 in $system" >&2
    rm -rf "$system"
    debootstrap --variant=minbase bookworm "$system" ${mirror:+"$mirror"} >/dev/null 2>&1
  fi
  echo "$system"
}

check_deb() {
  echo "== the .deb on a fresh Debian 12"
  local system
  system=$(fresh_debian)
  cp "$deb" "$system/tmp/"
  local name
  name=$(basename "$deb")
  chroot "$system" /bin/sh -euc "
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./tmp/$name \
      >/tmp/install.log 2>&1 || { cat /tmp/install.log; exit 1; }
    tolvane-sync --help | head -n 1
    tolvane-publish --help | head -n 1
    tolvane-hosts --help | head -n 1
    test -x /usr/bin/tolvane-updater
    test -f /usr/share/applications/tolvane-updater.desktop
    test -f /usr/share/icons/hicolor/scalable/apps/tolvane-updater.svg
    ldd /usr/bin/tolvane-updater | grep 'not found' && exit 1
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tolvane-updater >/dev/null 2>&1
  "
  echo "package: installs and starts on a fresh Debian 12"
}

make_deb
if ! $deb_only; then scripts/build-windows.sh "${signing[@]}"; fi
if $check; then check_deb; fi
