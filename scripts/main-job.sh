#!/usr/bin/env bash
# The suite's main job: installs what is missing, builds, and runs the monitor with its
# defaults in a new results folder, which it names at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh native
bin=$PWD/build/native/bin
folder=$PWD/results/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$folder"
cd "$folder"
"$bin/Thermwatch"
echo
echo "Results files are in $folder"
