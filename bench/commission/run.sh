#!/usr/bin/env bash
# Rows: dalvex-cli commission at 9600, a module fresh from the factory plugged into the
# simulator's control FIFO, to its verified row: the whole, and its two floors, the look
# at the line before the frame, and what follows it (a read at the new address, the frame,
# the settle and the check's read).
# DALVEX_BENCH_COMMISSION_MODULES sets the modules (default 5).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/commission_bench.py" "${BUILD:?}" "${DALVEX_BENCH_COMMISSION_MODULES:-5}"
