#!/usr/bin/env bash
# Builds the kit and boots the ready demo machine. Extra arguments go to pcsim.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec build/pcsim --machine build/demo "$@"
