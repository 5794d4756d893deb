#!/usr/bin/env bash
# Rows: dalvex-bridge's processor use, the median time from a module's reply to a QoS 1
# subscriber's receipt, and the readings that subscriber received against those the
# bridge published, for 4 lines x 8 modules at 115200 baud and a 1 s period: replies
# paced a byte at a time, then in one piece. DALVEX_BENCH_BRIDGE_SECONDS sets each
# span (60).
set -euo pipefail
"${BUILD:?}/bench/bridge/bridge_bench" --seconds "${DALVEX_BENCH_BRIDGE_SECONDS:-60}"
"${BUILD:?}/bench/bridge/bridge_bench" --seconds "${DALVEX_BENCH_BRIDGE_SECONDS:-60}" --unpaced
