#!/bin/sh
# dalvex's command line: the help text, and a refusal (exit 2) of what it does not take.
set -u
bin=$1
rc=0
out=$("$bin" --help 2>&1)
st=$?
if [ $st -ne 0 ] || ! printf '%s\n' "$out" | grep -q '^Usage: dalvex \[PORT\]$'; then
  echo "--help exited $st with: $out"
  rc=1
fi
for args in "-x" "--port=ttyUSB0" "ttyUSB0 ttyUSB1"; do
  # shellcheck disable=SC2086 # the words are separate arguments on purpose
  err=$("$bin" $args 2>&1 >/dev/null)
  st=$?
  if [ $st -ne 2 ] || ! printf '%s\n' "$err" | grep -q '^Usage: dalvex'; then
    echo "'$args' exited $st (not 2) with: $err"
    rc=1
  fi
done
exit $rc
