#!/usr/bin/env bash
# In-process figures: runs the vesk_bench program (Google Benchmark) with
# repetitions and turns the medians into rows of $VESK_BENCH_ROWS:
# - every benchmark that counts bytes gives its throughput; those named
#   Decode... are held to 500 MB/s, those named Write... to 300 MB/s;
# - the dashboard's keystrokes and refresh apply at 100,000 rows are held to
#   a frame, 16 ms, each (Dashboard...Keystroke/100000, DashboardRefreshApply/100000);
# - a benchmark run at several sizes (BM_Name/100, BM_Name/100000) gives the
#   time at its largest size against the time at its smallest, held to 2x
#   (those named ...Fresh measure work that must grow with the size, and are
#   shown without a target).
#
#   bench/inprocess.sh BUILD_DIR RESULTS_DIR
#
# VESK_BENCH_REPETITIONS (default 5) sets the repetitions of each benchmark.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: inprocess.sh BUILD_DIR RESULTS_DIR}
results=${2:?usage: inprocess.sh BUILD_DIR RESULTS_DIR}
# shellcheck source=rows.sh
source "$here/rows.sh"

repetitions=${VESK_BENCH_REPETITIONS:-5}
out=$results/vesk_bench.json

printf 'running vesk_bench (%s repetitions)\n' "$repetitions" >&2
"$build/vesk_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json >"$results/vesk_bench.txt" 2>&1

# name, median CPU time, unit, bytes per second (0 when not counted), one a
# line. CPU time, like Google Benchmark's own rates, leaves out the time the
# benchmark waited for a processor, which on a shared machine is most of the
# difference between runs.
medians=$(jq -r '.benchmarks[] | select(.aggregate_name == "median")
                 | [.run_name, .cpu_time, .time_unit, (.bytes_per_second // 0)] | @tsv' "$out")

while IFS=$'\t' read -r name time unit bytes; do
    [ "$bytes" = 0 ] && continue
    rate=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }')
    case $name in
        *Decode*) limit=500 ;;
        *Write*) limit=300 ;;
        *) limit= ;;
    esac
    if [ -n "$limit" ]; then
        add_row "$name" "$rate MB/s" "-" "-" ">= $limit MB/s" "$(verdict "$rate" ">=" "$limit")"
    else
        add_row "$name" "$rate MB/s" "-" "-" "-" "-"
    fi
done <<<"$medians"

# duration VALUE UNIT: a Google Benchmark time in the largest unit that keeps it above 1.
duration() {
    awk -v v="$1" -v u="$2" 'BEGIN {
        s = v * (u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : 1)
        if (s >= 1) printf "%.3g s", s
        else if (s >= 1e-3) printf "%.3g ms", s * 1e3
        else if (s >= 1e-6) printf "%.3g us", s * 1e6
        else printf "%.3g ns", s * 1e9
    }'
}

# Families run at several sizes: largest against smallest.
while IFS=$'\t' read -r family big big_time small small_time unit; do
    q=$(ratio "$big_time" "$small_time")
    target="<= 2x" verdict_text=$(verdict "$q" "<=" 2)
    [[ $family == *Fresh ]] && target="-" verdict_text="-"
    add_row "$family: $big against $small" "$(duration "$big_time" "$unit")" "$(duration "$small_time" "$unit")" \
        "${q}x" "$target" "$verdict_text"
done < <(awk -F'\t' '
    $1 ~ /\/[0-9]+$/ {
        family = $1; sub(/\/[0-9]+$/, "", family)
        size = $1; sub(/.*\//, "", size); size += 0
        if (!(family in lo) || size < lo[family]) { lo[family] = size; lot[family] = $2 }
        if (!(family in hi) || size > hi[family]) { hi[family] = size; hit[family] = $2 }
        unit[family] = $3
    }
    END {
        for (f in lo) if (hi[f] != lo[f]) printf "%s\t%s\t%.6g\t%s\t%.6g\t%s\n", f, hi[f], hit[f], lo[f], lot[f], unit[f]
    }' <<<"$medians" | sort)

# The dashboard at 100,000 rows: what happens on the UI loop must fit in a frame.
while IFS=$'\t' read -r name time unit; do
    ms=$(awk -v v="$time" -v u="$unit" 'BEGIN {
        printf "%.3f", v * (u == "ns" ? 1e-6 : u == "us" ? 1e-3 : u == "ms" ? 1 : 1e3) }')
    add_row "$name" "$(duration "$time" "$unit")" "-" "-" "<= 16 ms" "$(verdict "$ms" "<=" 16)"
done < <(awk -F'\t' '$1 ~ /^Dashboard(.*Keystroke|RefreshApply)\/100000$/ { print $1 "\t" $2 "\t" $3 }' <<<"$medians")
