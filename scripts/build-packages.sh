#!/usr/bin/env bash
# Builds the Debian packages of the suite for the board and this machine from the programs
# alone (no tests), one per preset, into packages/ (or the folder given):
#   boardsuite_<version>-<release>_amd64.deb   programs
#   boardsuite_<version>-<release>_armhf.deb   programs-armhf (32-bit Raspberry Pi OS, ARMv7)
#   boardsuite_<version>-<release>_arm64.deb   programs-aarch64 (64-bit Raspberry Pi OS)
# The cross builds link the target's graphics libraries, which the first run fetches
# (Debian's own armhf and arm64 packages, about 100 MB, unpacked into build/sysroots).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-packages}")
./scripts/install-deps.sh packages
mkdir -p "$out"
for preset in programs programs-armhf programs-aarch64; do
  echo "=== $preset ==="
  ./scripts/build.sh "$preset"
  cpack --config "build/$preset/CPackConfig.cmake" -B "build/$preset/package" >/dev/null
  cp build/"$preset"/package/*.deb "$out"/
done
echo "Packages in $out:"
ls -1 "$out"/*.deb
