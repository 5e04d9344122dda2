#!/usr/bin/env bash
# The suite's main job: installs what building needs, builds, and runs the typical session
# in a new results folder, which it names at the end: emberfloat2 with its defaults (four
# passes of about 15 seconds) and the monitor Thermwatch sampling once a second beside it
# for the same minute.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh build
./scripts/build.sh native
bin=$PWD/build/native/bin
folder=$PWD/results/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$folder"
cd "$folder"

# The monitor's console copy would interleave with the burn-in's; Thermwatch.txt has
# every sample. The two take turns over the boot settings listing they share.
"$bin/Thermwatch" P 60 S 1 >/dev/null &
monitor=$!

status=0
"$bin/emberfloat2" || status=$?
if [ "$status" -ne 0 ]; then
  kill "$monitor" 2>/dev/null || true
fi
wait "$monitor" || true

echo
echo "Results files are in $folder"
echo "  log0.txt        emberfloat2: one line per pass, MFLOPS and whether every word agreed"
echo "  Thermwatch.txt  Thermwatch: temperature and clock once a second meanwhile"
exit "$status"
