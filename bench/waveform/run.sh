#!/usr/bin/env bash
# Trend window figures: full redraw of a 24-hour history at the 'all' range (1000x400,
# offscreen), and the min/max decimation alone. Prints "name<TAB>value<TAB>note" rows;
# expects the bench build in $BUILD.
set -euo pipefail
bin="${BUILD:?set BUILD to the bench build folder}/bench/waveform/waveform_bench"
[ -x "$bin" ] || { echo "waveform: $bin not built" >&2; exit 1; }
out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin" 2>/dev/null)
read -r _ rmed rp99 <<<"$(grep '^redraw ' <<<"$out")"
read -r _ cmed cp99 <<<"$(grep '^redraw-cpu' <<<"$out")"
read -r _ kmed kp99 <<<"$(grep '^cached' <<<"$out")"
read -r _ dmed dp99 <<<"$(grep '^decimate' <<<"$out")"
printf 'trend redraw, 24 h history\t%s ms median, %s ms p99\ttarget < 16 ms\n' "$rmed" "$rp99"
printf 'trend redraw CPU time, 24 h history\t%s ms median, %s ms p99\tprocess CPU per frame\n' "$cmed" "$cp99"
printf 'trend redraw for the cursor, 24 h history\t%s ms median, %s ms p99\tno new sample: decimation reused\n' "$kmed" "$kp99"
printf 'trend decimation, 24 h history\t%s ms median, %s ms p99\t8 channels to 1000 min/max columns\n' "$dmed" "$dp99"
