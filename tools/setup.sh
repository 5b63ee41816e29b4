#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test the
# program. Does nothing when everything is there.
#
#   tools/setup.sh          what `make test` needs
#   tools/setup.sh fuzz     also clang and its libFuzzer (`make fuzz`)
#
# A check that found everything leaves a stamp for this machine (in the
# user's cache folder, not the build folder, which each checkout has of its
# own) that holds the list it checked: while the stamp is newer than the
# package database and holds the same list, the next call returns at once
# (without starting a process); a changed list, or a package installed or
# removed since, checks again. SETUP_CHECK=1 checks whatever the stamp says.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev zlib1g-dev libsdl2-dev xvfb xauth fonts-dejavu-core
  python3 python3-numpy python3-scipy
  libfftw3-dev libmuparser-dev poppler-utils python3-igor
)
if [ "${1:-}" = fuzz ]; then packages+=(clang libclang-rt-14-dev); fi

stamp=""
if [ -n "${HOME:-}" ]; then
  stamp="${XDG_CACHE_HOME:-$HOME/.cache}/galvora/setup-passed${1:+-$1}"
  if [ "${SETUP_CHECK:-}" != 1 ] && [ "$stamp" -nt /var/lib/dpkg/status ]; then
    checked=""
    IFS= read -r checked <"$stamp" || true
    if [ "$checked" = "${packages[*]}" ]; then exit 0; fi
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
passed() {
  if [ -n "$stamp" ]; then mkdir -p "${stamp%/*}" && echo "${packages[*]}" >"$stamp" || true; fi
}
if [ ${#missing[@]} -eq 0 ]; then passed; exit 0; fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
passed
