#!/usr/bin/env bash
# Rows: port discovery time, processor use with a port open (polling off, on),
# resident memory after polling. About two minutes with the defaults:
#   DALVEX_BENCH_SECONDS      length of each processor-use period (default 30)
#   DALVEX_BENCH_RSS_SECONDS  polling time before the memory reading (default 60;
#                             3600 for the hour)
set -euo pipefail
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
"${BUILD:?}/bench/system/system_bench"
