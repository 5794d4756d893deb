#!/bin/sh
# The English catalogue is complete and in step with the sources: lupdate, run over the
# sources into a copy, changes nothing (a new, changed or vanished text shows in the
# diff), and lrelease finds no unfinished or untranslated entry.
#   catalogue_test.sh LUPDATE LRELEASE SOURCE_DIR TS_FILE LUPDATE_ARGS...
set -u
lupdate=$1 lrelease=$2 src=$3 ts=$4
shift 4
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
rc=0

cp "$ts" "$work/copy.ts"
if ! (cd "$src" && "$lupdate" "$@" -ts "$work/copy.ts") >"$work/lupdate.log" 2>&1; then
  cat "$work/lupdate.log"
  exit 1
fi
if ! diff -u "$ts" "$work/copy.ts"; then
  echo "the catalogue is behind the sources: build the target update_translations and translate"
  rc=1
fi

if ! "$lrelease" "$ts" -qm "$work/out.qm" >"$work/lrelease.log" 2>&1; then
  cat "$work/lrelease.log"
  exit 1
fi
if ! grep -q 'and 0 unfinished)' "$work/lrelease.log" || grep -q 'untranslated' "$work/lrelease.log"; then
  cat "$work/lrelease.log"
  grep -B2 'type="unfinished"' "$ts"
  rc=1
fi
exit $rc
