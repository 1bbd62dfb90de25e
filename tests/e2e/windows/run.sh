#!/usr/bin/env bash
# Runs the Windows program's end-to-end tests under Wine on a private X server: suite.py (the
# window, the dialogs, the sound through Wine's ALSA driver into a file), then sound_server.py
# (the sound through Wine's PulseAudio driver on a private server, recorded from its monitor).
# Usage: tests/e2e/windows/run.sh [--only TEXT] [--host-sound-check PATH] <path-to-plinkbox.exe>
# The exe's build tree (windows-release) holds the helper programs; the sound is compared with
# the host build's plinkbox-sound-check, linux-release's unless given.
# Prints one line per check and a last line "N passed, N failed" for each; exits non-zero on a
# failure.
set -uo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 [--only TEXT] [--host-sound-check PATH] <path-to-plinkbox.exe>" >&2
  exit 2
fi
missing=()
for tool in wine wineboot wineserver Xvfb xdotool xclip xwininfo xprop xsetroot import soxi openbox \
  pulseaudio pactl parecord; do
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
here=$(dirname "$0")
python3 "$here/suite.py" "$@"
suite=$?
python3 "$here/sound_server.py" "$@"
server=$?
# 2 from both: no scenario's name held the --only text.
if [ $suite -eq 1 ] || [ $server -eq 1 ]; then exit 1; fi
if [ $suite -eq 2 ] && [ $server -eq 2 ]; then exit 2; fi
if [ $suite -gt 2 ] || [ $server -gt 2 ]; then exit 1; fi
exit 0
