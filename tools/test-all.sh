#!/usr/bin/env bash
# Installs what is missing, checks the C++ files' layout, builds every configuration and runs
# every test: the unit tests and the Linux end-to-end tests in the optimised build, the unit
# tests and the sanitizer scenarios under AddressSanitizer+UBSan and ThreadSanitizer, then the
# Windows program under Wine, then the release packages (tools/test-release.sh). The page
# (web-release) runs its tests in Chromium after linux-release.
# Run from anywhere; needs root or sudo for the package install.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

failed=()
echo "=== format ==="
tools/check-format.sh || failed+=(format)

run_preset() {
  local preset=$1
  shift
  echo "=== $preset ==="
  cmake --preset "$preset" -DBUILD_TESTING=ON >/dev/null &&
    cmake --build --preset "$preset" &&
    ctest --preset "$preset" "$@" || failed+=("$preset")
}

run_preset linux-release
# The page's tests compare it with linux-release's render tools.
run_preset web-release
run_preset linux-asan
run_preset linux-tsan

echo "=== windows-release ==="
if cmake --preset windows-release -DBUILD_TESTING=ON >/dev/null && cmake --build --preset windows-release; then
  # The build's own program: the packaging stages keep copies of it elsewhere in the tree.
  tests/e2e/windows/run.sh build/windows-release/ports/windows/plinkbox.exe || failed+=(windows-release)
  # The same program at 96, 120, 144 and 192 dpi, and on a Russian keyboard layout.
  tests/e2e/windows/dpi_suite.py build/windows-release/ports/windows/plinkbox.exe ||
    failed+=(windows-release-dpi)
else
  failed+=(windows-release)
fi

echo "=== packages ==="
tools/test-release.sh || failed+=(packages)

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
