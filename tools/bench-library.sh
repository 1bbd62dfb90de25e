#!/usr/bin/env bash
# Times 1000 codes (or COUNT) made into WAV files through libplinkbox in C and through the npm
# package's module in Node, and prints the sizes of the shared library (stripped) and of the npm
# tarball. Both print a checksum of the files: the same in both, as the sounds are.
# Build linux-release and web-release first.
# Usage: tools/bench-library.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lib=build/linux-release/lib
cc -O2 -std=c11 -D_POSIX_C_SOURCE=199309L -Ilib tools/bench/library_bench.c -o "$work/bench" -L"$lib" -lplinkbox
LD_LIBRARY_PATH=$lib "$work/bench" "$count"
node tools/bench/library_bench.mjs build/web-release/lib/npm/plinkbox.js "$count"

strip -o "$work/libplinkbox.so" "$lib"/libplinkbox.so.1.*
echo "shared library, stripped: $(stat -c %s "$work/libplinkbox.so") bytes"
echo "npm tarball (gzipped): $(stat -c %s build/web-release/lib/plinkbox-*.tgz) bytes"
