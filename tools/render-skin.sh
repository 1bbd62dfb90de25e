#!/usr/bin/env bash
# Renders the skin's vector source at one size into the 24-bit BMP the programs carry: the
# picture flattened onto black, uncompressed, bottom-up rows (BMP3 form, 40-byte header), which
# LoadBitmap, gdk-pixbuf and the program's own reader all take.
# Usage: tools/render-skin.sh SKIN.svg WIDTH HEIGHT OUT.bmp
# Needs: rsvg-convert (librsvg2-bin), convert (imagemagick) and the skin's font (fonts-dejavu-core)
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: render-skin.sh SKIN.svg WIDTH HEIGHT OUT.bmp" >&2; exit 2; }
svg=$1 width=$2 height=$3 out=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert --width "$width" --height "$height" --format png --output "$tmp/skin.png" "$svg"
convert "$tmp/skin.png" -background black -alpha remove -alpha off \
  -type TrueColor -define bmp:format=bmp3 -compress None "BMP3:$tmp/skin.bmp"

# Refuse anything but the exact form the programs load.
header=$(od -An -tu4 -j14 -N4 "$tmp/skin.bmp" | tr -d ' ')
size=$(od -An -td4 -j18 -N8 "$tmp/skin.bmp" | tr -s ' ' ' ')
bits=$(od -An -tu2 -j28 -N2 "$tmp/skin.bmp" | tr -d ' ')
compression=$(od -An -tu4 -j30 -N4 "$tmp/skin.bmp" | tr -d ' ')
if [ "$header" != 40 ] || [ "$size" != " $width $height" ] || [ "$bits" != 24 ] ||
   [ "$compression" != 0 ]; then
  echo "render-skin: unexpected BMP (header $header, size$size, bits $bits," \
       "compression $compression)" >&2
  exit 1
fi
mv "$tmp/skin.bmp" "$out"
