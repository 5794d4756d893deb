#!/usr/bin/env bash
# Rows: dalvex-cli loopcheck, the time from the calibrator's `set` on the simulator's
# control FIFO to the point's line on standard output, for several --settle values: what
# the check adds to the settle time it must wait in any case.
# DALVEX_BENCH_LOOPCHECK_POINTS sets the points per settle value (default 6).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/loopcheck_bench.py" "${BUILD:?}" "${DALVEX_BENCH_LOOPCHECK_POINTS:-6}"
