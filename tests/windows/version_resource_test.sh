#!/usr/bin/env bash
# Each Windows program names itself in its version resource: the product, the build's version,
# its file name, and what it is in Russian and in English.
#   version_resource_test.sh VERSION PROGRAM.exe...
set -euo pipefail
version=$1
shift
failures=0
for program in "$@"; do
  name=$(basename "$program")
  if ! python3 - "$program" "$name" "$version" <<'PY'; then
import re, sys
program, name, version = sys.argv[1:]
text = open(program, "rb").read()
# The string table's values follow their keys as UTF-16 text, each ending in a NUL.
def values(key):
    found = []
    for match in re.finditer(re.escape(key.encode("utf-16-le")) + b"\x00\x00", text):
        rest = text[match.end():match.end() + 512]
        start = 0
        while rest[start:start + 2] == b"\x00\x00":
            start += 2
        end = start
        while end + 1 < len(rest) and rest[end:end + 2] != b"\x00\x00":
            end += 2
        found.append(rest[start:end].decode("utf-16-le", "replace"))
    return found
problems = []
if values("ProductName") != ["Tolvane Updater"] * 2:
    problems.append("ProductName %r" % values("ProductName"))
if values("FileVersion") != [version] * 2:
    problems.append("FileVersion %r" % values("FileVersion"))
if values("OriginalFilename") != [name] * 2:
    problems.append("OriginalFilename %r" % values("OriginalFilename"))
descriptions = values("FileDescription")
if not any(re.search("[а-яА-Я]", d) for d in descriptions) or not any(
        re.fullmatch(r"Tolvane Updater: [ -~]+", d) for d in descriptions):
    problems.append("FileDescription in Russian and English %r" % descriptions)
if problems:
    print("%s: %s" % (name, "; ".join(problems)))
    sys.exit(1)
PY
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "version resources: $# programs named"
