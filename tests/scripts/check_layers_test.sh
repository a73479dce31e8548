#!/usr/bin/env bash
# The layer check on small planted trees: each case is a file, one include, and whether the check
# must let it pass.
set -euo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
run_case() {  # FILE INCLUDE EXPECTED(pass|fail)
  local file=$1 include=$2 expected=$3 tree="$work/tree" output status=0
  rm -rf "$tree"
  mkdir -p "$tree/src/core/util" "$(dirname "$tree/$file")"
  printf '#pragma once\n' >"$tree/src/core/util/base.h"
  printf '#pragma once\n#include <string>\n  #  include %s  // planted\n' "$include" >>"$tree/$file"
  output=$("$check" "$tree" 2>&1) || status=$?
  local got=pass
  ((status == 0)) || got=fail
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $file including $include: expected $expected, got $got: $output"
    failures=$((failures + 1))
  elif [[ $got == fail && $output != *"$file:3:"* ]]; then
    echo "FAIL: $file including $include: the report does not name the line: $output"
    failures=$((failures + 1))
  fi
}

run_case src/core/run/run.cpp '"util/base.h"' pass
run_case src/core/run/run.cpp '"launcher/startup.h"' fail
run_case src/core/digest/md5.cpp '"platform/files.h"' pass
run_case src/core/digest/md5.cpp '"digest/md5.h"' pass
run_case src/core/digest/md5.cpp '"run/update_run.h"' fail
run_case src/core/digest/md5.cpp '"bzip2/bzip2_stream.h"' fail
run_case src/core/bzip2/extraction.cpp '"digest/md5.h"' pass
run_case src/core/bzip2/extraction.cpp '"manifest/entries.h"' fail
run_case src/core/manifest/entries.cpp '"bzip2/bzip2_stream.h"' pass
run_case src/core/manifest/entries.cpp '"delta_formats/chunk_list.h"' fail
run_case src/core/delta_formats/chunk_index.cpp '"bzip2/bzip2_bytes.h"' pass
run_case src/core/delta_formats/chunk_list.cpp '"manifest/entries.h"' pass
run_case src/core/delta_formats/chunk_index.cpp '"transfer/transfers.h"' fail
run_case src/core/delta/assembly.cpp '"delta_formats/chunk_index.h"' pass
run_case src/core/codec/md5.cpp '"util/base.h"' fail
run_case src/core/transfer/transfers.cpp '"trust/minisign.h"' fail
run_case src/core/trust/minisign.cpp '"transfer/transfers.h"' pass
run_case src/core/delta/assembly.cpp '"trust/minisign.h"' pass
run_case src/core/delta/assembly.cpp '"run/queued_file.h"' fail
run_case src/core/hosts/hosts_file.cpp '"delta/delta_plan.h"' pass
run_case src/core/platform/files.h '"util/stream.h"' fail
run_case src/core/elsewhere/a.cpp '"util/base.h"' fail
run_case src/core/util/x.h '"gui/skin.h"' fail
run_case src/core/util/x.h '<wx/string.h>' fail
run_case src/launcher/startup.cpp '"settings/settings_table.h"' pass
run_case src/launcher/startup.cpp '"gui/main_window.h"' fail
run_case src/launcher/startup.cpp '<wx/app.h>' fail
run_case src/gui/main_window.cpp '<wx/frame.h>' pass
run_case src/gui/main_window.cpp '"launcher/startup.h"' pass
run_case tools/sync/main.cpp '"run/update_run.h"' pass
run_case tools/sync/main.cpp '"launcher/startup.h"' fail
run_case tools/sync/main.cpp '<wx/app.h>' fail
run_case tests/unit/a_test.cpp '"launcher/gauge.h"' pass
run_case tests/unit/a_test.cpp '"gui/skin.h"' fail
run_case tests/unit/a_test.cpp '<wx/bitmap.h>' fail

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "layer check: all cases as expected"
