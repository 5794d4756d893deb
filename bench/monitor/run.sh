#!/usr/bin/env bash
# Rows: the achieved polling period beside its floor for 1, 8 and 32 modules at 9600
# and 115200 baud (ktq-sim --line-time), and the processor use of the window while
# it polls 32 modules. DALVEX_BENCH_MONITOR_ROUNDS sets the rounds measured per row
# (3), DALVEX_BENCH_MONITOR_SECONDS the processor-use span (10).
set -euo pipefail
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"${BUILD:?}/bench/monitor/monitor_bench"
