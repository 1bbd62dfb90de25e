#!/usr/bin/env bash
# Installs what is missing, checks the C++ files' layout, builds every configuration and runs
# every test: the unit tests and the Linux end-to-end tests in the optimised build, the unit
# tests and the sanitizer scenarios under AddressSanitizer+UBSan and ThreadSanitizer, the fuzz
# targets (clang's libFuzzer, AddressSanitizer+UBSan) over their corpus and a little on, then the
# Windows program under Wine, then the release packages (tools/test-release.sh). The page
# (web-release) runs its tests in Chromium after linux-release.
# Run from anywhere; needs root or sudo for the package install.
# PLINKBOX_TEST_JOBS sets how many tests run at once (default: one per core this process may use,
# at most 8); PLINKBOX_CTEST_ARGS adds arguments to every ctest run (tools/flake-check.sh uses it).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

# nproc counts the cores this process may run on (taskset, a container's CPU set), not the
# machine's: a test run confined to two cores runs two tests at once.
jobs=${PLINKBOX_TEST_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
read -r -a ctest_args <<<"${PLINKBOX_CTEST_ARGS:-}"

failed=()
echo "=== format ==="
tools/check-format.sh || failed+=(format)

# The page's tests share one browser's load: at most four at once, as its preset says.
preset_jobs() {
  if [ "$1" = web-release ] && [ "$jobs" -gt 4 ]; then echo 4; else echo "$jobs"; fi
}

run_preset() {
  local preset=$1
  echo "=== $preset ==="
  cmake --preset "$preset" -DBUILD_TESTING=ON >/dev/null &&
    cmake --build --preset "$preset" &&
    ctest --preset "$preset" -j "$(preset_jobs "$preset")" "${ctest_args[@]}" || failed+=("$preset")
}

run_preset linux-release
# The page's tests compare it with linux-release's render tools.
run_preset web-release
run_preset linux-asan
# The fuzz targets alone, each for a short fixed number of inputs (tools/fuzz.sh runs them longer).
run_preset linux-fuzz
run_preset linux-tsan
# After linux-release, whose plinkbox-sound-check the Windows build's sound is compared with.
run_preset windows-release
# Beside the CTest tests: the program at 96, 120, 144 and 192 dpi and on a Russian keyboard
# layout, and its sound through Wine's PulseAudio driver.
if [ -f build/windows-release/ports/windows/plinkbox.exe ]; then
  tests/e2e/windows/dpi_suite.py build/windows-release/ports/windows/plinkbox.exe ||
    failed+=(windows-release-dpi)
  python3 tests/e2e/windows/sound_server.py build/windows-release/ports/windows/plinkbox.exe ||
    failed+=(windows-release-sound-server)
fi

echo "=== packages ==="
tools/test-release.sh || failed+=(packages)

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
