#!/usr/bin/env bash
# The suite's main job: installs what building needs, builds, and runs a one-minute
# whole-board burn-in on all cores (emberfloat2, one copy per online core, the monitor
# Thermwatch and the throttling sampler beside them) in a new results folder. It ends
# with the verdict and names the report files; its exit status is the verdict's. It builds
# the programs alone (preset programs, build/programs), not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh build
./scripts/build.sh programs
folder=$PWD/results/run-$(date +%Y%m%d-%H%M%S)
exec "$PWD/build/programs/bin/boardsuite" burnin --minutes 1 --copies all --out "$folder"
