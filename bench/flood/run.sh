#!/usr/bin/env bash
# Rows: the processor used by `dalvex-cli poll` while a gateway streams garbage as fast as
# it is taken (RTU over TCP and Modbus TCP), beside mbpoll polling the same flood over
# Modbus TCP. Percent of one core over DALVEX_BENCH_SECONDS (default 30).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds=${DALVEX_BENCH_SECONDS:-30}
tick=$(getconf CLK_TCK)
export XDG_RUNTIME_DIR=$(mktemp -d)
coproc flood { exec /usr/bin/python3 "$here/flood_gateway.py"; }
trap 'kill "$flood_PID" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
read -r port <&"${flood[0]}"

# Percent of a core that `$@` used over the period; it is stopped with SIGINT after it.
cpu() {
  "$@" >/dev/null 2>&1 &
  local pid=$! before after
  sleep 1
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$after" -v b="$before" -v t="$tick" -v s="$seconds" 'BEGIN{printf "%.1f %%", (a - b) * 100 / t / s}'
}

cli="${BUILD:?}/cli/dalvex-cli"
printf 'garbage flood: dalvex-cli poll tcp://\t%s\tone read a second; %s s\n' \
  "$(cpu "$cli" poll "tcp://127.0.0.1:$port" -a 1)" "$seconds"
printf 'garbage flood: dalvex-cli poll modbus-tcp://\t%s\t\n' \
  "$(cpu "$cli" poll "modbus-tcp://127.0.0.1:$port" -a 1)"
if command -v mbpoll >/dev/null; then
  printf 'garbage flood: mbpoll -m tcp (peer)\t%s\tone read a second\n' \
    "$(cpu mbpoll -m tcp -p "$port" -a 1 -t 3 -r 1 -c 8 -l 1000 -o 1 127.0.0.1)"
fi
