#!/usr/bin/env bash
# Builds and starts Tessaryn: installs what the machine lacks (through apt-get, with sudo
# when not root), configures and builds the application, then runs it. Arguments are passed
# to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${TESSARYN_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs="${TESSARYN_JOBS:-$(nproc)}"
cmake --build "$build" --parallel "$jobs" --target tessaryn
exec "$build/src/app/tessaryn" "$@"
