#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer) and runs each for SECONDS (default 30) from
# its committed seeds; new inputs go to a temporary folder. A broken rule stops the run
# with the failing input saved as ./crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in reception settings row_position instance_name access_settings windows_path \
  bus_arguments journal; do
  found="$(mktemp -d)"
  dictionary=()
  [[ -f fuzz/$target.dict ]] && dictionary=(-dict="fuzz/$target.dict")
  build/fuzz/bin/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 "${dictionary[@]}" \
    "$found" fuzz/corpus/"$target" 2>&1 |
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|INFO: seed corpus|Done|==[0-9]+==ERROR|SUMMARY)' |
    sed "s/^/fuzz_$target: /"
  rm -rf "$found"
done
