#!/usr/bin/env bash
# Writes the published files of this folder anew with the tolvane-publish given (the build's):
# two revisions of two large files, signed, of which the second revision's index, patch, lists and
# the chunk list's signature are kept. Run only on purpose, when a format is meant to change; the
# expected values beside them are then written by hand from what the change means.
set -euo pipefail
publish=${1:?usage: make.sh PATH/TO/tolvane-publish}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/client/maps"
# Writes SIZE bytes of a linear congruential generator started at SEED into FILE.
generate() {
  python3 - "$@" <<'PY'
import sys
path, seed, size = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3])
state, out = seed, bytearray()
while len(out) < size:
    state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
    out += (state >> 32).to_bytes(4, "little")
open(path, "wb").write(out[:size])
PY
}
echo "making the client: two large files from fixed seeds"
generate "$work/client/maps/big.unr" 0x476f6c64656e31 1310720
generate "$work/client/maps/other.unr" 0x4f74686572 1048576
echo "signing with a throw-away key"
"$publish" keygen --public "$work/key.pub" --secret "$work/key.sec" --no-password >/dev/null
"$publish" build --client "$work/client" --out "$work/tree" --rev 1 --sign "$work/key.sec" \
  --channel live --expires 3650 >/dev/null
echo "editing the file: 5000 bytes replaced, 300 inserted"
python3 - "$work/client/maps/big.unr" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[400000:405000] = bytes(range(256)) * 19 + bytes(136)
data[900000:900000] = b"inserted" * 37 + b"rest"
open(sys.argv[1], "wb").write(data)
PY
echo "replacing the other file whole, so that its patch list line says so"
generate "$work/client/maps/other.unr" 0x4e6577 1048576
"$publish" build --client "$work/client" --out "$work/tree" --rev 2 --sign "$work/key.sec" \
  --channel live --expires 3650 >/dev/null
echo "keeping revision 2's files"
cp "$work/key.pub" "$here/key.pub"
cp "$work/tree/chunks/2.lst" "$here/chunk-list.lst"
cp "$work/tree/chunks/2.lst.minisig" "$here/chunk-list.lst.minisig"
cp "$work/tree/chunks/2.patches" "$here/patch-list.patches"
big=$(md5sum "$work/client/maps/big.unr" | cut -c1-32)
index=$(awk -F'|' -v md5="$big" '$1 == md5 { print $2 }' "$work/tree/chunks/2.lst")
cp "$work/tree/chunks/$index.idx" "$here/index.idx"
patch=$(awk -F'|' -v md5="$big" '$2 == md5 { print $3 }' "$work/tree/chunks/2.patches")
cp "$work/tree/chunks/$patch.patch" "$here/file.patch"
ls -l "$here"
