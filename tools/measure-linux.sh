#!/usr/bin/env bash
# Measures Plinkbox beside a peer program on a private X server (or weston) with a PulseAudio
# null sink, and prints the figures; tools/measure_linux.py says what each one is.
# Usage: tools/measure-linux.sh [--wm none|openbox] [--rounds N] [--seconds S] [--no-peer]
#                               [--scale N] [--wayland [--renderer pixman|gl]]
#                               [--suspend-on-idle]
#                               [path/to/plinkbox]
exec python3 "$(dirname "${BASH_SOURCE[0]}")/measure_linux.py" "$@"
