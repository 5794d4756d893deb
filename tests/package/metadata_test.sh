#!/usr/bin/env bash
# Checks the files the package ships beside the programs: the desktop entry and the AppStream
# record pass their validators, and the manual pages of ktq-sim and dalvex-bridge list exactly
# the options the programs themselves accept, so neither drifts from the other.
# Usage: metadata_test.sh SOURCE_DIR KTQ_SIM [DALVEX_BRIDGE]. Exits 77 (skipped) when no validator is present.
set -uo pipefail
src=$1
sim=$2
bridge=${3:-}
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

# Each option of a manual is the tag line after a .TP; in troff the dashes are escaped.
same_options() { # PROGRAM PAGE
  local help_opts man_opts
  help_opts=$("$1" --help | grep -oE -- '(^|[ ,])--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u)
  man_opts=$(awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$2" \
    | sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u)
  if [ -z "$help_opts" ]; then
    fail "$1 --help lists no options"
  elif [ "$help_opts" != "$man_opts" ]; then
    fail "$(basename "$2") and $1 --help disagree (< help, > manual):"
    diff <(echo "$help_opts") <(echo "$man_opts")
  fi
}
same_options "$sim" "$src/packaging/ktq-sim.1"
[ -n "$bridge" ] && same_options "$bridge" "$src/packaging/dalvex-bridge.1"

if ((failures)); then
  exit 1
fi
((checked)) || { echo "SKIP: no desktop-file-validate or appstreamcli"; exit 77; }
echo "metadata ok"
