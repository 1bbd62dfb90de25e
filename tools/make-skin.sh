#!/usr/bin/env bash
# Regenerates the skin bitmap and the desktop icons from data/skin/skin.svg.
# Needs: apt-get install librsvg2-bin imagemagick fonts-dejavu-core
#
# Writes:
#   data/skin/skin.bmp      400 x 273, 24-bit uncompressed bottom-up BMP (BMP3 form,
#                           40-byte header) that both LoadBitmap and gdk-pixbuf read
#   data/icons/hicolor/scalable/apps/plinkbox.svg
#                           the skin clipped to its silhouette, centred on a square
#   data/icons/hicolor/<N>x<N>/apps/plinkbox.png   N = 16 ... 256: 16 and 32 from their own
#                           drawings (data/skin/icon-16.svg, icon-32.svg), made pixel by pixel
#                           for their size, the others from the scalable icon
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
svg=$root/data/skin/skin.svg
bmp=$root/data/skin/skin.bmp
icons=$root/data/icons/hicolor

for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null || {
    echo "make-skin: $tool is missing (apt-get install librsvg2-bin imagemagick fonts-dejavu-core)" >&2
    exit 1
  }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The bitmap at 1:1; the builds render the larger ones the same way (cmake/skins.cmake).
"$root/tools/render-skin.sh" "$svg" 400 273 "$bmp"

# The scalable icon: the same drawing without the black surround, clipped to the
# silhouette and centred on a square canvas (273 high in a 400 square: 63.5 above).
mkdir -p "$icons/scalable/apps"
sed -e '1a <!-- Made by tools/make-skin.sh from data/skin/skin.svg; edit that file instead. -->' \
    -e 's|width="400" height="273" viewBox="0 0 400 273"|width="256" height="256" viewBox="0 -63.5 400 400"|' \
    -e 's|^ *<rect id="background" .*|  <g clip-path="url(#bodyClip)">|' \
    -e 's|^</svg>|  </g>\n</svg>|' \
    "$svg" >"$tmp/plinkbox.svg"
grep -q 'viewBox="0 -63.5 400 400"' "$tmp/plinkbox.svg" && grep -q 'clip-path="url(#bodyClip)">$' "$tmp/plinkbox.svg" || {
  echo "make-skin: could not derive the icon from $svg" >&2
  exit 1
}
mv "$tmp/plinkbox.svg" "$icons/scalable/apps/plinkbox.svg"

# The whole set shrunk to 16 or 32 pixels is a dark blob; those sizes have drawings of their own.
for n in 16 32 48 64 128 256; do
  mkdir -p "$icons/${n}x${n}/apps"
  drawing=$icons/scalable/apps/plinkbox.svg
  [ ! -f "$root/data/skin/icon-$n.svg" ] || drawing=$root/data/skin/icon-$n.svg
  rsvg-convert --width "$n" --height "$n" --format png \
    --output "$icons/${n}x${n}/apps/plinkbox.png" "$drawing"
done

echo "make-skin: wrote ${bmp#"$root"/} and the icons under ${icons#"$root"/}"
