#!/usr/bin/env bash
# Round trip of the module query against ktq-sim: ours beside libmodbus, through its
# Modbus TCP side over loopback, then on its pseudo-terminal.
# Prints "name<TAB>value<TAB>note" rows, the ratio line last; expects $BUILD.
set -euo pipefail
dir="${BUILD:?set BUILD to the bench build folder}/bench/roundtrip"
[ -x "$dir/bench_roundtrip" ] || { echo "roundtrip: $dir/bench_roundtrip not built" >&2; exit 1; }
cd "$dir"
./bench_roundtrip --rounds "${ROUNDTRIP_ROUNDS:-2000}" --modbus-tcp 2>/dev/null
./bench_roundtrip --rounds "${ROUNDTRIP_ROUNDS:-2000}" 2>/dev/null
