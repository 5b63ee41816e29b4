#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test the
# program. Does nothing when everything is there.
#
#   tools/setup.sh          what `make test` needs
#   tools/setup.sh fuzz     also clang and its libFuzzer (`make fuzz`)
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev zlib1g-dev libsdl2-dev xvfb xauth fonts-dejavu-core
  python3 python3-numpy python3-scipy
  libfftw3-dev libmuparser-dev poppler-utils python3-igor
)
if [ "${1:-}" = fuzz ]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
