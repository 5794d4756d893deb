#!/usr/bin/env bash
# Rows: dalvex-cli read, start to exit, beside mbpoll -1 on the same simulator, and their ratio.
set -euo pipefail
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
"${BUILD:?}/bench/cli/cli_bench"
