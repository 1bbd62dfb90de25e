#!/usr/bin/env bash
# Runs the fuzz targets of the linux-fuzz build for longer than the test command does: each for
# RUNS inputs (default 10 million), shared among JOBS processes of it (default 4), each with a
# seed and a folder of found inputs of its own beside the tree's corpus. Prints each target's
# executions, speed and crashes; a crash's input is left in build/linux-fuzz/tests/fuzz/
# artifacts/TARGET/. Exits 1 if any target crashed. MAX_LEN caps the inputs' length (each
# target's own cap otherwise: 90000 for the export's 88244-byte file, 4096 for the rest).
#   tools/fuzz.sh [TARGET...]      (RUNS=... JOBS=... MAX_LEN=... in the environment)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10000000}
jobs=${JOBS:-4}
build=build/linux-fuzz/tests/fuzz
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(code command_line bmp export_compare clipboard)
[ -x "$build/code_fuzz" ] || { echo "build the linux-fuzz preset first" >&2; exit 2; }
declare -A max_len=([export_compare]=90000)
crashed=0
for target in "${targets[@]}"; do
  logs=$(mktemp -d)
  started=$(date +%s)
  for ((j = 0; j < jobs; ++j)); do
    found="$build/found/$target-long-$j"
    mkdir -p "$found" "$build/artifacts/$target"
    "$build/${target}_fuzz" -runs=$((runs / jobs)) -seed=$((j + 1)) -max_len="${MAX_LEN:-${max_len[$target]:-4096}}" \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
      "$found" "tests/fuzz/corpus/$target" >"$logs/$j.log" 2>&1 &
  done
  failed=0
  wait || failed=1
  seconds=$(($(date +%s) - started))
  executed=$(grep -h "stat::number_of_executed_units" "$logs"/*.log | awk '{s += $2} END {print s + 0}')
  crashes=$(grep -l -E "ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)|SUMMARY: .*Sanitizer|deadly signal" "$logs"/*.log | wc -l || true)
  [ "$failed" -eq 0 ] || [ "$crashes" -gt 0 ] || crashes=1
  echo "$target: $executed executions in ${seconds} s on $jobs processes" \
    "($((executed / (seconds > 0 ? seconds : 1)))/s, inputs up to ${MAX_LEN:-${max_len[$target]:-4096}} bytes), $crashes crashed"
  if [ "$crashes" -gt 0 ]; then
    crashed=1
    grep -h -A20 -E "ERROR:|deadly signal" "$logs"/*.log | head -40
  fi
  rm -rf "$logs"
done
exit $crashed
