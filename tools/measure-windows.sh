#!/usr/bin/env bash
# Measures the Windows program under Wine beside a bare 20-fps Win32 window (the floor) and the
# Linux program, interleaved in one run: see tools/measure_windows.py for what it prints.
# Build windows-release (the program and tools/floor) and linux-release first.
# Usage: tools/measure-windows.sh [--rounds N] [--seconds S] [--clicks N] [--linux PATH|'']
#                                 [--floor PATH]
#                                 [[LABEL=]plinkbox.exe ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in wine wineboot wineserver Xvfb xdotool openbox pulseaudio pactl parec; do
  command -v "$tool" >/dev/null || { echo "measure-windows: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
exec python3 "$root/tools/measure_windows.py" "$@"
