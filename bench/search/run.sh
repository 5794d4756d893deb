#!/usr/bin/env bash
# Rows: a factory-set module found; an address without a module at 1200, 9600 and
# 115200; a module 50 ms slow at address 200; a full search (247 addresses x 8 baud
# rates x 3 parities, about three minutes) beside its floor.
# DALVEX_BENCH_SEARCH_LAST_ADDRESS narrows the full search to addresses 1..N;
# DALVEX_BENCH_SEARCH_SKIP_FULL=1 leaves it out.
set -euo pipefail
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"${BUILD:?}/bench/search/search_bench"
