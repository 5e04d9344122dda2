#!/usr/bin/env bash
# The suite's main job: installs what is missing, builds, and runs the typical session in
# a new results folder, which it names at the end: emberfloat2 with its defaults (four
# passes of about 15 seconds) and the monitor Thermwatch sampling once a second beside it
# for the same minute.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh native
bin=$PWD/build/native/bin
folder=$PWD/results/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$folder"
cd "$folder"

# The monitor's console copy (and what its shell commands say where a reading is missing)
# would interleave with the burn-in's; Thermwatch.txt has every sample.
"$bin/Thermwatch" P 60 S 1 >/dev/null 2>&1 &
monitor=$!
# Both programs list the boot settings through the same temporary file (thizPiz.txt):
# the burn-in starts once the monitor is done with it and has begun sampling.
for _ in $(seq 100); do
  grep -q '^ Seconds' Thermwatch.txt 2>/dev/null && break
  sleep 0.1
done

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
