#!/usr/bin/env bash
# A manual page as man shows it: it renders without a word from groff (all its warnings on), its
# title is the program's, NAME (the first section, ИМЯ in a Russian page) gives the program and
# what it is, and SYNOPSIS (the second) begins as the program's command line begins.
#   man_page_test.sh PAGE PROGRAM SECTION SYNOPSIS
#   man_page_test.sh --self-test   the check itself, on planted faulty pages
set -euo pipefail

check_page() {  # PAGE PROGRAM SECTION SYNOPSIS
  local page=$1 program=$2 section=$3 synopsis=$4 shown warnings
  warnings=$(mktemp)
  # A Russian page needs a UTF-8 locale, or groff finds no glyph for its letters.
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings=w "$page" 2>"$warnings") ||
    { echo "$page: man failed: $(cat "$warnings")"; rm -f "$warnings"; return 1; }
  if [[ -s $warnings ]]; then
    echo "$page: groff warns: $(cat "$warnings")"
    rm -f "$warnings"
    return 1
  fi
  rm -f "$warnings"
  # Headings start at the first column; the page's own header line is the first of them.
  local -a bodies=() headings=()
  local line current=-1
  while IFS= read -r line; do
    if [[ $line =~ ^[^[:space:]] ]]; then
      headings+=("$line") bodies+=("") current=$((current + 1))
    elif ((current >= 0)); then
      bodies[current]+=" $line"
    fi
  done <<<"$shown"
  squeeze() { tr -s '[:space:]' ' ' <<<"$1" | sed 's/^ //; s/ $//'; }
  local title="${program^^}($section)"
  if ((${#headings[@]} < 3)) || [[ ${headings[0]} != "$title"* ]]; then
    echo "$page: the page is not titled $title: ${headings[0]:-nothing shown}"
    return 1
  fi
  local name synopsis_shown
  name=$(squeeze "${bodies[1]}")
  synopsis_shown=$(squeeze "${bodies[2]}")
  if [[ $name != "$program - "?* ]]; then
    echo "$page: ${headings[1]} does not say \"$program - ...\": $name"
    return 1
  fi
  if [[ $synopsis_shown != "$synopsis"* ]]; then
    echo "$page: ${headings[2]} does not begin with \"$synopsis\": $synopsis_shown"
    return 1
  fi
}

self_test() {
  local failures=0
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  page() {  # FILE NAME-LINE SYNOPSIS-LINE [EXTRA]
    printf '.TH "TOOL" "1" "" "" ""\n.SH NAME\n%s\n.SH SYNOPSIS\n%s\n%s\n' "$2" "$3" "${4:-}" \
      >"$work/$1"
  }
  expect() {  # pass|fail FILE
    local got=pass
    check_page "$work/$2" tool 1 'tool --dir DIR' >"$work/out" 2>&1 || got=fail
    if [[ $got != "$1" ]]; then
      echo "FAIL: $2: expected $1, got $got: $(cat "$work/out")"
      failures=$((failures + 1))
    fi
  }
  page good.1 'tool \- does a thing' 'tool \-\-dir DIR'
  expect pass good.1
  page macro.1 'tool \- does a thing' 'tool \-\-dir DIR' '.XQ not a macro'
  expect fail macro.1
  page glyph.1 'tool \- does a thing' 'tool \-\-dir DIR' '\[nosuchglyph]'
  expect fail glyph.1
  page name.1 'other \- does a thing' 'tool \-\-dir DIR'
  expect fail name.1
  page synopsis.1 'tool \- does a thing' 'tool \-\-folder DIR'
  expect fail synopsis.1
  printf '.TH "OTHER" "1" "" "" ""\n.SH NAME\ntool \\- x\n.SH SYNOPSIS\ntool \\-\\-dir DIR\n' \
    >"$work/title.1"
  expect fail title.1
  ((failures == 0)) && echo "the check passes a sound page and fails each planted fault"
  ((failures == 0))
}

if [[ ${1:-} == --self-test ]]; then
  self_test
else
  check_page "$@"
  echo "$1: shown without warnings, titled, named and with its synopsis"
fi
