#!/usr/bin/env bash
# Renders docs/frame.png: the skin with the trace of a real sound, cut to the window's shape.
# Needs a built linux-release tree and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset linux-release --target render_frame >/dev/null
renderer=$(find build/linux-release -name render_frame -type f -print -quit)
frame=$(mktemp --suffix=.pam)
trap 'rm -f "$frame"' EXIT
"$renderer" data/skin/skin.bmp "${1:-20261222}" >"$frame"
convert "$frame" docs/frame.png
echo "wrote docs/frame.png"
