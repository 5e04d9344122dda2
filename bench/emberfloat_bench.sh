#!/usr/bin/env bash
# Each section's MFLOPS of emberfloat1 and emberfloat2 against a plain loop of the same
# per-word sequence compiled at the compiler's best for this machine, with the ratios.
# Not a test: the figures depend on the machine. Usage: bench/emberfloat_bench.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target emberfloat_bench >/dev/null
build/native/bin/emberfloat_bench "$@"
