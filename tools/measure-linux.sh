#!/usr/bin/env bash
# Measures Plinkbox beside a peer program on a private X server (or weston) with a null sink of
# PulseAudio's or PipeWire's, and prints the figures; tools/measure_linux.py says what each is.
# Usage: tools/measure-linux.sh [--server pulseaudio|pipewire] [--wm none|openbox] [--rounds N]
#                               [--seconds S] [--clicks N] [--recorder-latency MS] [--no-peer]
#                               [--scale N] [--wayland [--renderer pixman|gl]]
#                               [--suspend-on-idle]
#                               [path/to/plinkbox]
exec python3 "$(dirname "${BASH_SOURCE[0]}")/measure_linux.py" "$@"
