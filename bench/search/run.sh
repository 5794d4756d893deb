#!/usr/bin/env bash
# Rows: a factory-set module found, and a full search (247 addresses x 8 baud rates x
# 3 parities, several minutes) beside its floor. DALVEX_BENCH_SEARCH_LAST_ADDRESS
# narrows the full search to addresses 1..N.
set -euo pipefail
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"${BUILD:?}/bench/search/search_bench"
