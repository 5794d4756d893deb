#!/bin/sh
# dalvex's command line: the help text, a refusal (exit 2) of what it does not take, and
# exit status 0 once its window has been up and closed.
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
out=$(DALVEX_EXIT_AFTER_SHOWN=1 "$bin" 2>&1)
st=$?
if [ $st -ne 0 ] || ! printf '%s\n' "$out" | grep -q '^shown [0-9]*$'; then
  echo "a window shown and closed exited $st with: $out"
  rc=1
fi
exit $rc
