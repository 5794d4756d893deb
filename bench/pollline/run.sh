#!/usr/bin/env bash
# Rows: dalvex-cli poll at 9600 with one module 1.4 times its deadline late among four
# healthy ones (ktq-sim --line-time): the period against the one asked for, its drift over
# the run and the neighbours' readings lost; and dalvex-cli configure through ktq-sim's RTU
# over TCP side, against the same configure on its pseudo-terminal (the floor).
# DALVEX_BENCH_POLL_ROUNDS sets the rounds (default 30).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
exec /usr/bin/python3 "$here/pollline_bench.py" "${BUILD:?}" "${DALVEX_BENCH_POLL_ROUNDS:-30}"
