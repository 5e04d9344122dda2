#!/usr/bin/env bash
# Installs the Debian packages the suite needs, where they are missing:
#   scripts/install-deps.sh build   what building and running the programs needs
#   scripts/install-deps.sh test    that, plus the cross compilers and emulators the tests use
# Run as root, or as a user who may use sudo. The package manager's own output goes to a
# log file, named when something fails.
set -euo pipefail

set_name=${1:-test}
[ $# -gt 0 ] && shift

build_packages=(
  cmake ninja-build g++ make grep coreutils python3 scdoc gzip
  libgtest-dev googletest libcli11-dev nlohmann-json3-dev
  libegl-dev libgles-dev libx11-dev libegl-mesa0 libgl1-mesa-dri
)
# Cross compilers and emulators; what making and checking the Debian packages takes; an X
# server for the graphics test's window.
test_packages=(
  g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user libxml2-utils librsvg2-bin
  dpkg-dev binutils man-db lintian
  xvfb xauth
)
case "$set_name" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "install-deps: unknown set '$set_name' (build or test)" >&2; exit 2 ;;
esac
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
log=${TMPDIR:-/tmp}/boardsuite-install-deps.log
echo "install-deps: installing ${missing[*]}"
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
     } >"$log" 2>&1; then
  echo "install-deps: the installation failed; the package manager's output is in $log" >&2
  exit 1
fi
