#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Usage: scripts/test.sh [build-dir] [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build.sh
build=${1:-build}
shift || true
echo "test.sh: building into $build/ (progress in $build/build.log), then running every test (log in $build/test.log)"
kit_build "$build" "$@"
log="$build/test.log"
if ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 600 >"$log" 2>&1; then
  grep -E '% tests passed' "$log"
  exit 0
fi
# Each failed test's line and output, then the summary.
awk '/^ *[0-9]+\/[0-9]+ Test +#/ { show = /\*\*\*|Not Run/ } /^ *Start +[0-9]+:|% tests passed/ { show = 0 } show' "$log"
sed -n '/% tests passed/,$p' "$log"
exit 1
