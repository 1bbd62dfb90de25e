#!/usr/bin/env bash
# Measures the command line's export: N new sounds (1000 unless given) written into a fresh
# folder by the real program, through the window's safe save, timed as a whole; prints sounds
# per second, the best and the median of the rounds. A measurement, not a test: it never fails
# on a slow machine.
# Usage: tools/bench-export.sh [--count N] [--rounds R] [--folder DIR] [--wine EXE] [PROGRAM]
#   PROGRAM: the Linux program (build/linux-release/ports/linux/plinkbox unless given);
#   --wine EXE: plinkbox.exe under Wine instead, in a private prefix made for the run;
#   --folder DIR: where the folders of the rounds are made (a temporary folder unless given),
#   to measure another file system.
set -euo pipefail
cd "$(dirname "$0")/.."
count=1000
rounds=5
base=""
wine_exe=""
program=build/linux-release/ports/linux/plinkbox
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --folder) base=$2; shift 2 ;;
    --wine) wine_exe=$(realpath "$2"); shift 2 ;;
    *) program=$1; shift ;;
  esac
done
work=$(mktemp -d /tmp/plinkbox-bench-export-XXXXXX)
trap 'if [ -n "$wine_exe" ]; then wineserver -k 2>/dev/null || true; fi; rm -rf "$work"' EXIT
[ -n "$base" ] || base=$work
if [ -n "$wine_exe" ]; then
  export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all HOME=$work
  unset DISPLAY
  wineboot -i >/dev/null 2>&1
  wineserver -p 60 2>/dev/null || true  # kept up between the rounds
  run() { wine "$wine_exe" --export "Z:${1//\//\\}" --count "$count"; }
  what="plinkbox.exe under Wine ($(wine --version))"
else
  run() { "$program" --export "$1" --count "$count"; }
  what="$program"
fi
figures=()
for round in $(seq 1 "$rounds"); do
  folder=$base/bench-export-$round-$$
  start=$(date +%s.%N)
  lines=$(run "$folder" | wc -l)
  end=$(date +%s.%N)
  files=$(find "$folder" -name 'plinkbox-*.wav' -size 88244c | wc -l)
  rm -rf "$folder"
  if [ "$lines" -ne "$count" ] || [ "$files" -ne "$count" ]; then
    echo "round $round: $lines lines printed, $files whole files, not $count" >&2
    exit 1
  fi
  figures+=("$(awk -v n="$count" -v s="$start" -v e="$end" 'BEGIN { print n / (e - s) }')")
  printf 'round %d: %.0f sounds/s\n' "$round" "${figures[-1]}"
done
sorted=$(printf '%s\n' "${figures[@]}" | sort -g)
best=$(echo "$sorted" | tail -1)
median=$(echo "$sorted" | sed -n "$(( (rounds + 1) / 2 ))p")
printf '%s, %d sounds into %s: median %.0f sounds/s, best %.0f (%d rounds)\n' "$what" "$count" \
  "$(df -T "$base" | awk 'NR == 2 { print $2 }')" "$median" "$best" "$rounds"
