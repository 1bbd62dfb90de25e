#!/usr/bin/env bash
# Runs the Windows program's end-to-end tests under Wine on a private X server.
# Usage: tests/e2e/windows/run.sh <path-to-plinkbox.exe>
# Prints one line per check and a last line "N passed, N failed"; exits non-zero on a failure.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <path-to-plinkbox.exe>" >&2
  exit 2
fi
for tool in wine wineboot wineserver Xvfb xdotool xwininfo xprop xsetroot import soxi \
            openbox c++; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done
exec python3 "$(dirname "$0")/suite.py" "$1"
