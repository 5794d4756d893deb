#!/usr/bin/env bash
# Serial worker figures: reply latency from the line to the owner, and SendData.
# Prints "name<TAB>value<TAB>note" rows; expects the bench build in $BUILD.
set -euo pipefail
bin="${BUILD:?set BUILD to the bench build folder}/bench/serial/serial_latency_bench"
[ -x "$bin" ] || { echo "serial: $bin not built" >&2; exit 1; }
"$bin" 500
