#!/usr/bin/env bash
# Builds the release with tools/release.sh and tests it: what dist/ holds and that its versions
# agree, the Windows installer under Wine, and (as root) the Debian package installed into a
# minimal Debian 12 chroot. Exits non-zero when a test fails; says which ones it skipped and why.
# Usage: tools/test-release.sh
set -uo pipefail
cd "$(dirname "$0")/.."

tools/release.sh || { echo "FAILED: tools/release.sh"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-release/CMakeCache.txt)

failed=()
python3 tests/package/check_release.py dist || failed+=("release contents")
python3 tests/package/windows_installer.py "dist/plinkbox-${version}-setup.exe" || failed+=("Windows installer")
if [ "$(id -u)" -eq 0 ]; then
  python3 tests/package/deb_in_chroot.py "dist/plinkbox_${version}_amd64.deb" \
    --library "dist/libplinkbox1_${version}_amd64.deb" "dist/libplinkbox-dev_${version}_amd64.deb" ||
    failed+=("Debian package install")
else
  echo "SKIPPED: the Debian package install test (apt-get install into a minimal Debian 12 chroot)" \
       "needs root for debootstrap, chroot and mount; run tools/test-release.sh as root to include it"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "The release passed its tests."
