#!/usr/bin/env bash
# One round of the board's readers (fans, the CPU's own sensor, RAPL) against a plain
# read loop of the same files, with the ratio; on this machine's /sys where it has
# hwmon sensors, else on the fixture PC's tree. Not a test: the figures depend on the
# machine. Usage: bench/sensors_bench.sh [sysfs root] [rounds per block]
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-/sys}
if [ -z "${1:-}" ] && ! ls /sys/class/hwmon/hwmon* >/dev/null 2>&1; then
  root=tests/sensors/fixtures/sysfs/pc-amd
fi
cmake --preset native >/dev/null
cmake --build --preset native --target sensors_bench >/dev/null
taskset -c 1 build/native/bin/sensors_bench "$root" "${@:2}"
