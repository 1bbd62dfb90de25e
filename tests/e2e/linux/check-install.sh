#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what lands there the way distributions
# do: the desktop entry with desktop-file-validate, the AppStream metadata with appstreamcli.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$build/install-check
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
share=$stage/usr/share

expected=(
  usr/bin/plinkbox
  usr/share/applications/plinkbox.desktop
  usr/share/metainfo/org.plinkbox.plinkbox.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/plinkbox.svg
)
for n in 16 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${n}x${n}/apps/plinkbox.png"); done
status=0
for path in "${expected[@]}"; do
  [ -f "$stage/$path" ] || { echo "not installed: $path"; status=1; }
done
[ -x "$stage/usr/bin/plinkbox" ] || { echo "the program is not executable"; status=1; }

desktop-file-validate "$share/applications/plinkbox.desktop" || status=1
# Nothing at all to report, down to the pedantic notes that software centres' reviewers read.
report=$(appstreamcli validate --pedantic --no-net --no-color \
  "$share/metainfo/org.plinkbox.plinkbox.metainfo.xml" 2>&1) || status=1
if grep -q '^[EWIP]: ' <<<"$report"; then echo "$report"; status=1; fi

# The metadata launches the desktop entry, and the entry names the window class the program sets.
grep -q '<launchable type="desktop-id">plinkbox.desktop</launchable>' \
  "$share/metainfo/org.plinkbox.plinkbox.metainfo.xml" || { echo "launchable mismatch"; status=1; }
grep -qx 'StartupWMClass=plinkboxwc' "$share/applications/plinkbox.desktop" ||
  { echo "StartupWMClass is not the window class"; status=1; }
grep -qx 'Icon=plinkbox' "$share/applications/plinkbox.desktop" || { echo "icon name mismatch"; status=1; }

# The 16 and 32 pixel icons are drawn for their size: each pixel wholly the set's or wholly
# not (no edge blurred by shrinking), a handful of colours, and a screen as dark as the set's.
for n in 16 32; do
  icon=$share/icons/hicolor/${n}x${n}/apps/plinkbox.png
  alphas=$(convert "$icon" -alpha extract -format %c histogram:info: | grep -oE 'gray\([0-9]+\)' | sort -u | tr '\n' ' ')
  [ "$alphas" = "gray(0) gray(255) " ] || { echo "the ${n} px icon has blurred edges: $alphas"; status=1; }
  colours=$(convert "$icon" -format %k info:)
  [ "$colours" -le 12 ] || { echo "the ${n} px icon has $colours colours, not a drawing's few"; status=1; }
  centre=$(convert "$icon" -crop "1x1+$((n / 4))+$((n / 2 - 1))" -format '%[fx:int(255*luminance)]' info:)
  [ "$centre" -lt 40 ] || { echo "the ${n} px icon's screen is not dark ($centre)"; status=1; }
done

rm -rf "$stage"
exit $status
