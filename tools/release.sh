#!/usr/bin/env bash
# Builds the release into dist/: the Debian packages (the program, libplinkbox1 and
# libplinkbox-dev), the Windows installer, the portable Windows zip, the Windows developers' zip
# of libplinkbox, the page as a zip of a folder any static server can serve, the npm package,
# and SHA256SUMS over them all. Installs what is missing first (root or sudo).
# Usage: tools/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh release

cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target plinkbox installer sdk
cmake --preset web-release >/dev/null
cmake --build --preset web-release

rm -rf dist
mkdir -p dist
umask 022  # the packages and their checksums are for everyone to read
cpack --config build/linux-release/CPackConfig.cmake -B build/linux-release/cpack >/dev/null
cpack --config build/windows-release/CPackConfig.cmake -B build/windows-release/cpack >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-release/CMakeCache.txt)
debs=("plinkbox_${version}_amd64.deb" "libplinkbox1_${version}_amd64.deb"
  "libplinkbox-dev_${version}_amd64.deb")
for deb in "${debs[@]}"; do cp build/linux-release/cpack/"$deb" dist/; done
cp build/windows-release/"plinkbox-${version}-setup.exe" \
   build/windows-release/cpack/"plinkbox-${version}-win32.zip" \
   build/windows-release/"plinkbox-${version}-win32-sdk.zip" \
   build/web-release/lib/"plinkbox-${version}.tgz" dist/
web="plinkbox-${version}-web"
rm -rf "build/web-release/$web"
cp -r build/web-release/ports/web/site "build/web-release/$web"
(cd build/web-release && cmake -E tar cf "../../dist/$web.zip" --format=zip "$web")
(cd dist && sha256sum -- * >SHA256SUMS)

# An error fails the release; warnings and notes are shown for whoever makes it.
lintian --fail-on error --display-info "${debs[@]/#/dist/}"

echo "Release $version in dist/:"
cat dist/SHA256SUMS
