#!/usr/bin/env bash
# Builds the Debian packages of the suite for the board and this machine, one per preset,
# into packages/ (or the folder given):
#   boardsuite_<version>-<release>_amd64.deb   native
#   boardsuite_<version>-<release>_armhf.deb   armhf (32-bit Raspberry Pi OS)
#   boardsuite_<version>-<release>_arm64.deb   aarch64 (64-bit Raspberry Pi OS)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-packages}")
./scripts/install-deps.sh test
mkdir -p "$out"
for preset in native armhf aarch64; do
  echo "=== $preset ==="
  ./scripts/build.sh "$preset"
  cpack --config "build/$preset/CPackConfig.cmake" -B "build/$preset/package" >/dev/null
  cp build/"$preset"/package/*.deb "$out"/
done
echo "Packages in $out:"
ls -1 "$out"/*.deb
