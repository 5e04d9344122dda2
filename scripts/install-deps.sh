#!/usr/bin/env bash
# Installs the Debian packages the suite needs, where they are missing:
#   scripts/install-deps.sh build   what building and running the programs needs
#   scripts/install-deps.sh packages  that, plus the cross compilers, dpkg-dev and the armhf
#                                   and arm64 graphics libraries the cross builds link
#                                   (scripts/make-sysroot.sh): downloaded and unpacked into
#                                   build/sysroots, never installed; for the packages alone
#   scripts/install-deps.sh test    that, plus GoogleTest, the emulators the tests run the
#                                   cross builds in, and what the other tests use
# Run as root, or as a user who may use sudo. The package manager's own output goes to a
# log file, named when something fails.
set -euo pipefail
cd "$(dirname "$0")/.."

set_name=${1:-test}
[ $# -gt 0 ] && shift

build_packages=(
  cmake ninja-build g++ make grep coreutils python3 scdoc gzip
  libcli11-dev nlohmann-json3-dev
  libegl-dev libgles-dev libx11-dev libegl-mesa0 libgl1-mesa-dri
)
# Cross compilers and what making the Debian packages takes.
package_packages=(g++-arm-linux-gnueabihf g++-aarch64-linux-gnu dpkg-dev binutils)
# GoogleTest for the unit tests; emulators; what checking the Debian packages takes; an X
# server for the graphics test's window; Ansible, sshd, the network tools and debootstrap
# (their Debian roots) for the fleet test's boards; Prometheus' own parser for the metrics
# file, and promtool, which checks and tests the alert rules (only Debian's prometheus has
# it: where systemd runs, installing it starts a Prometheus server too); fusepy for the
# storage beds' FUSE cards.
test_packages=(
  libgtest-dev googletest
  qemu-user libxml2-utils librsvg2-bin
  man-db lintian
  xvfb xauth
  ansible-core openssh-server openssh-client iproute2 debootstrap
  python3-prometheus-client prometheus
  python3-fusepy
)
case "$set_name" in
  build) packages=("${build_packages[@]}") ;;
  packages) packages=("${build_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "install-deps: unknown set '$set_name' (build, packages or test)" >&2; exit 2 ;;
esac
# Only the cross builds need the target's libraries.
cross=false
[ "$set_name" != build ] && cross=true
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# The cross builds' targets, whose package lists the sysroots are fetched from.
foreign=()
if $cross; then
  for arch in armhf arm64; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || foreign+=("$arch")
  done
fi
sysroots=()
if $cross; then
  for arch in armhf arm64; do
    [ -f "build/sysroots/$arch/.complete" ] || sysroots+=("$arch")
  done
fi
[ ${#missing[@]} -eq 0 ] && [ ${#foreign[@]} -eq 0 ] && [ ${#sysroots[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
log=${TMPDIR:-/tmp}/boardsuite-install-deps.log
: >"$log"
said=""
[ ${#missing[@]} -ne 0 ] && said="installing ${missing[*]}"
[ ${#missing[@]} -ne 0 ] && [ ${#sysroots[@]} -ne 0 ] && said+="; "
[ ${#sysroots[@]} -ne 0 ] && said+="fetching the ${sysroots[*]} graphics libraries into build/sysroots"
echo "install-deps: $said"
# Adding an architecture only adds its package lists: nothing of it is installed.
for arch in "${foreign[@]}"; do
  "${as_root[@]}" dpkg --add-architecture "$arch" >>"$log" 2>&1
done
if [ ${#missing[@]} -ne 0 ] || [ ${#foreign[@]} -ne 0 ]; then
  if ! "${as_root[@]}" apt-get update -qq >>"$log" 2>&1; then
    echo "install-deps: the package lists could not be updated; the package manager's output is in $log" >&2
    exit 1
  fi
fi
if [ ${#missing[@]} -ne 0 ] &&
   ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
       "${missing[@]}" >>"$log" 2>&1; then
  echo "install-deps: the installation failed; the package manager's output is in $log" >&2
  exit 1
fi
for arch in "${sysroots[@]}"; do
  if ! ./scripts/make-sysroot.sh "$arch" "build/sysroots/$arch" >>"$log" 2>&1; then
    echo "install-deps: the $arch graphics libraries could not be fetched; see $log and build/sysroots/$arch.log" >&2
    exit 1
  fi
done
