#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and test, where they are missing.
# Run as root, or as a user who may use sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ make grep coreutils python3
  libgtest-dev googletest
  g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
