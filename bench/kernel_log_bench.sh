#!/usr/bin/env bash
# The kernel log's reader against a plain read loop in the same run, with the ratio: a
# file of 100,000 records in /dev/kmsg's format read whole by each, and the real ring of
# /dev/kmsg from its oldest record (as root, or where kernel.dmesg_restrict is 0). Not a
# test: the figures depend on the machine. Usage: bench/kernel_log_bench.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target kernel_log_bench >/dev/null
taskset -c 1 build/native/bin/kernel_log_bench "$@"
