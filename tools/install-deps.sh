#!/usr/bin/env bash
# Installs what building and testing Plinkbox needs on Debian 12 / Ubuntu: the Linux build
# (GTK 3, SDL2), the Windows cross build (mingw-w64) and Wine to run it, and the tools the
# end-to-end tests drive the program with. Safe to run again; installs only what is missing.
# Usage: tools/install-deps.sh [run|test|release]
#   test: also the page's build and browser (Emscripten, Chromium, Node.js and npm);
#   run: only what building and starting needs; release: also what making and testing the
#   packages needs (CPack's DEB tools, lintian, NSIS, a minimal Debian to install into).
set -euo pipefail
what=${1:-test}

# The build renders the skin for the larger scales from its drawing: rsvg-convert, ImageMagick
# and the drawing's font.
run_pkgs=(build-essential cmake ninja-build pkg-config libgtk-3-dev libsdl2-dev libpulse-dev
  libacl1-dev libattr1-dev librsvg2-bin imagemagick fonts-dejavu-core)
# llvm-14 holds llvm-symbolizer: without it sanitizer reports name no function, and the
# suppressions, which match function names, match nothing.
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  xvfb xauth xdotool xclip imagemagick openbox x11-utils x11-xserver-utils x11-xkb-utils python3
  pulseaudio pulseaudio-utils strace sox libsox-fmt-all sndfile-programs libsndfile1-dev
  desktop-file-utils appstream librsvg2-bin file
  weston xcompmgr mutter kwin-wayland sway dbus
  # a screen reader's view: AT-SPI's bus, the system python's pyatspi, an XSETTINGS manager,
  # and Orca itself
  at-spi2-core python3-pyatspi xsettingsd orca
  # PipeWire for the sound-server tests; never pipewire-pulse, which would remove PulseAudio
  pipewire wireplumber dbus-daemon
  fusefat dosfstools exfat-fuse exfatprogs
  libclang-rt-14-dev clang llvm-14 clang-format)
# The page: Emscripten builds it, Chromium runs its tests (driven by playwright-core from npm).
web_pkgs=(emscripten chromium nodejs)
command -v npm >/dev/null || web_pkgs+=(npm)
release_pkgs=(dpkg-dev lintian nsis debootstrap)
pkgs=("${run_pkgs[@]}")
[ "$what" = run ] || pkgs+=("${test_pkgs[@]}" "${web_pkgs[@]}")
[ "$what" != release ] || pkgs+=("${release_pkgs[@]}")

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
need_wine=0
if [ "$what" != run ]; then
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" || need_wine=1
fi
[ ${#missing[@]} -gt 0 ] || [ $need_wine -eq 1 ] || exit 0

export DEBIAN_FRONTEND=noninteractive
if [ $need_wine -eq 1 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  missing+=(wine wine32:i386)
fi
$sudo apt-get update -q
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
