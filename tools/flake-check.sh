#!/usr/bin/env bash
# Runs the whole test command (tools/test-all.sh), or one preset's tests, N times, each time in
# a fresh random order, and prints every test that failed at least once with how often.
# Usage: tools/flake-check.sh N [--preset PRESET] [--load] [--keep DIR]
#   --preset PRESET  only that preset's tests (built first), not the whole command
#   --load           with a busy loop per usable core running beside the tests, at normal priority
#   --keep DIR       keep each run's output in DIR (default: a temporary folder, removed after)
# Confine it to some cores with taskset: `taskset -c 0,1 tools/flake-check.sh 3` runs the
# tests, and the load, on two cores. Exits non-zero when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 N [--preset PRESET] [--load] [--keep DIR]" >&2
  exit 2
}
[ $# -ge 1 ] && [[ $1 =~ ^[1-9][0-9]*$ ]] || usage
runs=$1
shift
preset="" load=0 keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --preset) [ $# -ge 2 ] || usage; preset=$2; shift 2 ;;
    --load) load=1; shift ;;
    --keep) [ $# -ge 2 ] || usage; keep=$2; shift 2 ;;
    *) usage ;;
  esac
done
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  logs=$keep
else
  logs=$(mktemp -d /tmp/plinkbox-flake-XXXXXX)
fi

hogs=()
stop_load() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null; done
  hogs=()
}
cleanup() {
  stop_load
  [ -n "$keep" ] || rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

jobs=${PLINKBOX_TEST_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
if [ -n "$preset" ]; then
  what="ctest --preset $preset"
  cmake --preset "$preset" -DBUILD_TESTING=ON >/dev/null && cmake --build --preset "$preset" \
    >"$logs/build.log" 2>&1 || { echo "flake-check: $preset does not build (see $logs/build.log)"; keep=$logs; exit 1; }
else
  what="tools/test-all.sh"
fi

if [ $load -eq 1 ]; then
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    hogs+=($!)
  done
fi

declare -A failures=()
failed_runs=0
started=$SECONDS
for run in $(seq "$runs"); do
  log="$logs/run-$run.log"
  run_started=$SECONDS
  if [ -n "$preset" ]; then
    ctest --preset "$preset" -j "$jobs" --schedule-random >"$log" 2>&1
  else
    PLINKBOX_CTEST_ARGS="--schedule-random" tools/test-all.sh >"$log" 2>&1
  fi
  code=$?
  # ctest's list of failed tests ("  12 - e2e.window.openbox (Failed)"), and the test
  # command's failed steps that are not a ctest run (the format check, the packages, a build).
  names=$(sed -n 's/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) (.*)$/\1/p' "$log" | sort -u)
  steps=$(sed -n 's/^FAILED: //p' "$log" | tr ' ' '\n')
  for step in $steps; do
    awk -v head="=== $step ===" '$0 == head { on = 1; next } /^=== / { on = 0 } on' "$log" |
      grep -q "tests FAILED:" || names+=$'\n'"[$step]"
  done
  if [ $code -ne 0 ] && [ -z "${names//[[:space:]]/}" ]; then
    names="[exit-code-$code]"
  fi
  for name in $names; do
    failures[$name]=$((${failures[$name]:-0} + 1))
  done
  [ $code -eq 0 ] || failed_runs=$((failed_runs + 1))
  echo "run $run of $runs: $([ $code -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - run_started)) s"
done
stop_load

echo
echo "flake-check: $runs runs of $what$([ $load -eq 1 ] && echo " under a load of $(nproc) busy loops")" \
  "on $(nproc) cores, $((SECONDS - started)) s in all; $failed_runs failed"
if [ ${#failures[@]} -gt 0 ]; then
  printf '%8s  %s\n' failures test
  for name in "${!failures[@]}"; do
    printf '%8s  %s\n' "${failures[$name]}/$runs" "$name"
  done | sort -k2
  [ -n "$keep" ] || { keep=$logs; echo "the runs' output: $logs"; }
  exit 1
fi
echo "no test failed"
