#!/usr/bin/env bash
# Builds the Debian package from this build tree, installs it on this machine, checks what a
# user gets (files, dependencies, the desktop entry's icon and command, both programs start),
# then purges it and checks that nothing of it is left.
# Usage: package_test.sh BUILD_DIR. Exits 77 (skipped) unless run as root with dpkg present.
set -uo pipefail
build=$1

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0

[ "$(id -u)" -eq 0 ] || skip "installs a package: needs root"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null && command -v apt-get >/dev/null \
  || skip "no dpkg on this machine"
command -v cpack >/dev/null || skip "no cpack"
command -v dpkg-shlibdeps >/dev/null || { echo "FAIL: dpkg-shlibdeps missing (dpkg-dev; run scripts/setup)"; exit 1; }
if dpkg-query -W -f='${Status}' dalvex 2>/dev/null | grep -q "ok installed"; then
  skip "a dalvex package is installed already; this test would remove it"
fi

work=$(mktemp -d /tmp/dalvex-package-test.XXXXXX)
installed=0
cleanup() {
  if ((installed)); then
    apt-get purge -y -qq -o DPkg::Lock::Timeout=120 dalvex >/dev/null 2>&1 || dpkg --purge dalvex >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- build ---------------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$work/out"; echo "FAIL: expected one .deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = dalvex ] || fail "package name is not dalvex"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depend_names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for d in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libudev1 fonts-noto-cjk qt6-translations-l10n; do
  grep -Fqx "$d" <<<"$depend_names" || fail "Depends lacks $d"
done

# --- install ---------------------------------------------------------------------------------
if ! apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: install"
  exit 1
fi
installed=1
dpkg -L dalvex >"$work/owned"

expected=(
  /usr/bin/dalvex /usr/bin/ktq-sim /usr/bin/dalvex-cli
  /usr/share/man/man1/dalvex-cli.1.gz /usr/share/bash-completion/completions/dalvex-cli
  /usr/share/applications/dalvex.desktop
  /usr/share/metainfo/cn.com.velmora.dalvex.metainfo.xml
  /usr/share/man/man1/dalvex.1.gz /usr/share/man/man1/ktq-sim.1.gz
  /usr/share/doc/dalvex/README.md
  /usr/share/dalvex/translations/dalvex_en.qm
  /usr/bin/dalvex-bridge /usr/share/man/man1/dalvex-bridge.1.gz /usr/lib/systemd/system/dalvex-bridge.service
  /usr/share/doc/dalvex/examples/bridge.conf
  /usr/lib/dalvex/dalvex-loopsheet.so
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/dalvex.png")
done
for f in "${expected[@]}"; do
  [ -f "$f" ] || fail "$f not installed"
  grep -qx "$f" "$work/owned" || fail "$f not owned by the package"
done
for size in 16 24 32 48 64 128 256; do
  f=/usr/share/icons/hicolor/${size}x${size}/apps/dalvex.png
  file -b "$f" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" \
    || fail "$f: $(file -b "$f")"
done
for f in /usr/bin/dalvex /usr/bin/ktq-sim /usr/bin/dalvex-cli; do
  [ -x "$f" ] || fail "$f not executable"
done
for f in /usr/bin/dalvex /usr/bin/ktq-sim /usr/bin/dalvex-cli /usr/lib/dalvex/dalvex-loopsheet.so; do
  ldd "$f" | grep -q "not found" && fail "$f: $(ldd "$f" | grep "not found")"
done
ldd /usr/bin/dalvex-cli | grep -q libQt && fail "the installed shell loads Qt at start: $(ldd /usr/bin/dalvex-cli | grep libQt)"

# The menu entry must find its command on PATH and its icon in the theme.
desktop=/usr/share/applications/dalvex.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
fi
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ "$(command -v "$exec_cmd")" = /usr/bin/dalvex ] || fail "Exec=$exec_cmd does not resolve to /usr/bin/dalvex"
ls /usr/share/icons/hicolor/*/apps/"$icon_name".png >/dev/null 2>&1 || fail "Icon=$icon_name not in hicolor"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/cn.com.velmora.dalvex.metainfo.xml >"$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "appstreamcli validate"; }
fi

# --- run -------------------------------------------------------------------------------------
(cd "$work" && env QT_QPA_PLATFORM=offscreen DALVEX_EXIT_AFTER_SHOWN=1 timeout 60 /usr/bin/dalvex \
  >"$work/dalvex.out" 2>"$work/dalvex.err")
rc=$?
if [ $rc -ne 0 ] || ! grep -Eq '^shown [0-9]+$' "$work/dalvex.out"; then
  fail "installed dalvex did not start and close (exit $rc)"
  cat "$work/dalvex.out" "$work/dalvex.err"
elif grep -Eiq 'error|fail|cannot|could not|not found' "$work/dalvex.err"; then
  fail "installed dalvex complained:"
  cat "$work/dalvex.err"
else
  echo "installed dalvex: $(cat "$work/dalvex.out")"
fi

/usr/bin/dalvex-cli --version | grep -q '^dalvex-cli ' || fail "installed dalvex-cli --version"
/usr/bin/dalvex-bridge --version | grep -q '^dalvex-bridge ' || fail "installed dalvex-bridge --version"
# The installed shell finds the sheet's module beside itself: past that check it goes on to
# the port, which is not there.
printf 'address,channel,tag,signal,low,high,unit\n3,AI4,PT-1,4-20mA,0,16,bar\n' >"$work/map.csv"
LANG=C /usr/bin/dalvex-cli loopcheck "$work/no-port" -a 3 -t 4V4I --channels "$work/map.csv" \
  --report "$work/sheet.pdf" >/dev/null 2>"$work/loopcheck.err"
grep -Eq 'no report|report.s module|此版本不含报告|无法载入报告组件' "$work/loopcheck.err" \
  && fail "installed dalvex-cli does not load its sheet's module: $(cat "$work/loopcheck.err")"
# The example the manual points to is a configuration the bridge takes.
/usr/bin/dalvex-bridge --config /usr/share/doc/dalvex/examples/bridge.conf --check >/dev/null \
  || fail "the installed example bridge.conf does not pass --check"
help=$(/usr/bin/ktq-sim --help 2>&1) || fail "ktq-sim --help exited non-zero"
grep -q '^Usage: ktq-sim' <<<"$help" || fail "ktq-sim --help printed no usage: $help"

# The installed simulator opens a pseudo-terminal and names it first.
# Bash forgets a coprocess's PID once it has ended, so it is kept at once.
coproc SIM { exec /usr/bin/ktq-sim --no-publish 2>"$work/sim.err"; }
sim_pid=$SIM_PID
if read -r -t 10 -u "${SIM[0]}" pty && [ -c "$pty" ]; then
  kill -0 "$sim_pid" 2>/dev/null || echo "note: installed ktq-sim had already ended: $(cat "$work/sim.err")"
else
  fail "installed ktq-sim printed no pseudo-terminal (got '${pty:-}')"
fi
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null

# --- remove ----------------------------------------------------------------------------------
if ! apt-get purge -y -qq -o DPkg::Lock::Timeout=120 dalvex >"$work/purge.log" 2>&1; then
  cat "$work/purge.log"
  fail "purge"
else
  installed=0
fi
status=$(dpkg-query -W -f='${Status}' dalvex 2>/dev/null)
[ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] || fail "after purge dpkg still knows dalvex: $status"
while read -r path; do
  [ "$path" = /. ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay only if it is not empty or another package owns it.
    if [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
      fail "empty folder $path left behind"
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path left behind"
  fi
done <"$work/owned"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package installed, ran and removed cleanly"
