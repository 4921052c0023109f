#!/usr/bin/env bash
# Installs what is missing, builds the kit and boots the demo machine.
# Extra arguments go to pcsim.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build.sh
echo "demo.sh: building into build/ (progress in build/build.log), then booting the demo machine build/demo" >&2
kit_build build
exec build/pcsim --machine build/demo "$@"
