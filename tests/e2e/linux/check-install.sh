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

rm -rf "$stage"
exit $status
