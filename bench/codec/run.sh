#!/usr/bin/env bash
# Codec figures: CRC throughput and the cost of checking one 37-byte read reply.
# Prints "name<TAB>value<TAB>note" rows; expects the bench build in $BUILD.
set -euo pipefail
bin="${BUILD:?set BUILD to the bench build folder}/bench/codec/codec_bench"
[ -x "$bin" ] || { echo "codec: $bin not built" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bin" --benchmark_format=json --benchmark_min_time=0.2 >"$json" 2>/dev/null

/usr/bin/python3 - "$json" <<'PY'
import json, sys

def rate(bps):
    for unit, scale in (("GB/s", 1e9), ("MB/s", 1e6), ("kB/s", 1e3)):
        if bps >= scale:
            return f"{bps / scale:.2f} {unit}"
    return f"{bps:.0f} B/s"

def per_op(ns):
    return f"{ns:.1f} ns" if ns < 1000 else f"{ns / 1000:.2f} us"

runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
for size in (8, 37, 256, 4096):
    b = runs.get(f"Crc16/{size}")
    if b:
        print(f"crc16 throughput ({size} B)\t{rate(b['bytes_per_second'])}\t{size}-byte buffers, table-driven")
b = runs.get("CheckReadReply")
if b:
    ns = b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1000
    print(f"checkReadReply per reply\t{per_op(ns)}\t37-byte read reply, CRC and eight values")
    print(f"checkReadReply throughput\t{rate(b['bytes_per_second'])}\t37-byte replies")
PY
