#!/usr/bin/env bash
# Installs every Debian package the project needs that is missing, saying in
# one line which; apt's output goes to LOG (build/bootstrap.log by default,
# beside the build log) and is shown only when the install fails. Idempotent
# and non-interactive. Usage: scripts/bootstrap.sh [LOG]
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libzip-dev libcue-dev libadplug-dev libpng-dev libncurses-dev
  console-data
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
log=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/bootstrap.log}
mkdir -p "$(dirname "$log")"
SUDO=()
[[ $(id -u) -ne 0 ]] && SUDO=(sudo)
echo "bootstrap.sh: installing ${missing[*]} (apt's output in $log)" >&2
apt=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q)
if ! { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "bootstrap.sh: the install failed; its whole log is $log." >&2
  exit 1
fi
