#!/usr/bin/env bash
# Makes the README's pictures with the programs' own drawing code: docs/report.{svg,png},
# a scripted session's report.svg, docs/report-console.txt, its verdict as the console
# shows it, docs/compare.{svg,png}, boardsuite compare of the heatsink and fan fixture
# sessions, and docs/supply.{svg,png} with docs/supply-console.txt, a real boardsuite mix
# on this machine whose firmware tool is scripted to answer as a Raspberry Pi 5's on a
# weak supply does and whose sensor files are the Pi 5 fixture tree (its fan turned
# faster as the board heats). Builds the native preset first. Needs rsvg-convert
# (librsvg2-bin) and Mesa for Vistamark's off-screen run; the mix takes about two minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh native >/dev/null
bin=build/native/bin
work=$(mktemp -d)
cooler=
trap '[ -z "$cooler" ] || kill "$cooler" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p docs
# The pictures show the sessions alone: this machine's kernel speaks of whatever else runs.
export SUITE_KMSG=$work/quiet-kernel.kmsg
: >"$SUITE_KMSG"
"$bin/boardsuite_make_session" heatsink "$work/heatsink" >docs/report-console.txt
cp "$work/heatsink/report.svg" docs/report.svg
sessions=tests/boardsuite/fixtures/sessions
"$bin/boardsuite" compare "$sessions/heatsink" "$sessions/fan" --out "$work/compare" >/dev/null
cp "$work/compare/compare.svg" docs/compare.svg

# The Pi 5: 20 s at rest, then the load of a minute (about 70 s with its programs' ends:
# the input sagging from 5.08 V to below 4.8 V as the board's power rises past 11 W, the
# temperature towards 77 C), then the cool-down. Each line holds from its second on,
# counted from the tool's first question.
tools=$work/pi5-tools
mkdir -p "$tools"
cp tests/boardsuite/fixtures/scripted-vcgencmd "$tools/vcgencmd"
cp tests/sensors/fixtures/firmware/scripted-vcgencmd "$tools/board-vcgencmd"
awk 'BEGIN {
  print "# seconds temperature MHz flags input-volts board-watts"
  for (t = 0; t <= 300; t += 2) {
    load = t >= 20 && t < 90; into = t - 20; after = t - 90
    rise = load ? 1 - exp(-into / 18) : t >= 90 ? exp(-after / 15) * (1 - exp(-70 / 18)) : 0
    celsius = 47 + 30 * (load ? 1 - exp(-into / 25) : t >= 90 ? exp(-after / 30) * (1 - exp(-70 / 25)) : 0)
    volts = 5.08 - 0.30 * rise + 0.012 * sin(t * 1.3) - (load && t % 14 == 6 ? 0.025 : 0)
    watts = 3.3 + 8.2 * rise + 0.25 * sin(t * 0.9)
    printf "%d %.1f 2400 0x0 %.3f %.2f\n", t, celsius + 0.3 * sin(t * 2.1), volts, watts
  }
}' >"$tools/profile"
sysfs=$work/pi5-sysfs
cp -a tests/sensors/fixtures/sysfs/pi5 "$sysfs"
fan=$(dirname "$(readlink -f "$sysfs"/class/hwmon/*/fan1_input)")
# The active cooler: still at rest, then following the board's heat, a step a second, each
# value put in whole.
cooling() {
  awk -v t="$1" 'BEGIN {
    print int(t >= 20 && t < 90 ? 1500 + 2600 * (1 - exp(-(t - 20) / 30)) : t >= 90 ? 1500 + 2400 * exp(-(t - 90) / 20) : 0)
  }' >"$fan/fan1_input.new"
  mv "$fan/fan1_input.new" "$fan/fan1_input"
}
cooling 0
(
  start=$(date +%s)
  while sleep 1; do cooling $(($(date +%s) - start)); done
) &
cooler=$!
status=0
PATH="$tools:$PATH" SCRIPTED_BOARD=tests/sensors/fixtures/firmware/pi5 SUITE_SYSFS_ROOT=$sysfs \
  "$bin/boardsuite" mix --minutes 1 --burnin 4 --idle 20s --cooldown 30s --min-input-volts 4.8 --off-screen \
  --status-every 1h --label "Pi 5, weak supply" --out "$work/supply" >"$work/console.txt" || status=$?
kill "$cooler"
cooler=
# The weak supply fails the limit: that is the example.
[ "$status" -eq 1 ] || { echo "the supply session ended with status $status, not 1" >&2; exit 1; }
cp "$work/supply/report.svg" docs/supply.svg
# The results folder as a reader would name it, not this run's temporary one.
sed "s|$work/||g" "$work/console.txt" >docs/supply-console.txt

for picture in report compare supply; do
  rsvg-convert --background-color=white docs/$picture.svg -o docs/$picture.png
done
echo "docs/report.svg docs/report.png docs/report-console.txt docs/compare.svg docs/compare.png docs/supply.svg" \
  "docs/supply.png docs/supply-console.txt"
