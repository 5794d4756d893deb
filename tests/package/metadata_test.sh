#!/usr/bin/env bash
# Checks the files the package ships beside the programs: the desktop entry and the AppStream
# record pass their validators, and the manual page of ktq-sim lists exactly the options the
# program itself accepts, so neither drifts from the other.
# Usage: metadata_test.sh SOURCE_DIR KTQ_SIM. Exits 77 (skipped) when no validator is present.
set -uo pipefail
src=$1
sim=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
checked=0

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$src/packaging/dalvex.desktop" || fail "desktop-file-validate"
  checked=1
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$src/packaging/dalvex.metainfo.xml" || fail "appstreamcli validate"
  checked=1
fi

help_opts=$("$sim" --help | grep -oE -- '(^|[ ,])--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u)
# Each option of the manual is the tag line after a .TP; in troff the dashes are escaped.
man_opts=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$src/packaging/ktq-sim.1" \
  | sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u)
if [ -z "$help_opts" ]; then
  fail "ktq-sim --help lists no options"
elif [ "$help_opts" != "$man_opts" ]; then
  fail "ktq-sim.1 and ktq-sim --help disagree (< help, > manual):"
  diff <(echo "$help_opts") <(echo "$man_opts")
fi

if ((failures)); then
  exit 1
fi
((checked)) || { echo "SKIP: no desktop-file-validate or appstreamcli"; exit 77; }
echo "metadata ok"
