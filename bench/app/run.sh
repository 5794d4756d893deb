#!/usr/bin/env bash
# Rows: start-up to window shown, and click to values against the simulator.
set -euo pipefail
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
"${BUILD:?}/bench/app/app_bench"
