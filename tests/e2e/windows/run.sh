#!/usr/bin/env bash
# Runs the Windows program's end-to-end tests under Wine on a private X server.
# Usage: tests/e2e/windows/run.sh [--only TEXT] [--host-sound-check PATH] <path-to-plinkbox.exe>
# The exe's build tree (windows-release) holds the helper programs; the sound is compared with
# the host build's plinkbox-sound-check, linux-release's unless given.
# Prints one line per check and a last line "N passed, N failed"; exits non-zero on a failure.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 [--only TEXT] [--host-sound-check PATH] <path-to-plinkbox.exe>" >&2
  exit 2
fi
missing=()
for tool in wine wineboot wineserver Xvfb xdotool xclip xwininfo xprop xsetroot import soxi openbox; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "run.sh: missing ${missing[*]} (tools/install-deps.sh test installs them)" >&2
  exit 2
fi
# The helper programs are built with the tests only.
helper=$(dirname "${!#}")/../../tests/e2e/windows/plinkbox-shape-mask.exe
if [ ! -f "$helper" ]; then
  echo "run.sh: no $helper (configure the Windows build with -DBUILD_TESTING=ON)" >&2
  exit 2
fi
exec python3 "$(dirname "$0")/suite.py" "$@"
