#!/usr/bin/env bash
# Checks that every C++ file of ours is laid out as .clang-format says, and names the ones that
# are not. Debian 12's clang-format 14 is the reference: other versions break some lines
# differently. Usage: tools/check-format.sh   (fix with: clang-format -i FILE...)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null ||
  { echo "check-format: clang-format is missing (tools/install-deps.sh test)" >&2; exit 2; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
drifting=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || drifting+=("$file")
done
if [ ${#drifting[@]} -gt 0 ]; then
  echo "check-format: ${#drifting[@]} of ${#files[@]} files differ from .clang-format:"
  printf '  %s\n' "${drifting[@]}"
  echo "fix with: clang-format -i ${drifting[*]}"
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format says"
