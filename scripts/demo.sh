#!/usr/bin/env bash
# Installs what is missing, builds the kit and boots the ready demo machine.
# Extra arguments go to pcsim.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
exec build/pcsim --machine build/demo "$@"
