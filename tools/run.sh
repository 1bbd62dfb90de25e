#!/usr/bin/env bash
# Installs what is missing (with sudo when not root), builds Plinkbox for Linux and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target plinkbox
exec "$(find build/linux-release -name plinkbox -type f -perm -u+x -print -quit)"
