#!/usr/bin/env bash
# Makes the README's pictures from fixture sessions with the programs' own drawing code:
# docs/report.{svg,png}, a scripted session's report.svg, docs/report-console.txt, its
# verdict as the console shows it, and docs/compare.{svg,png},
# boardsuite compare of the heatsink and fan fixture sessions. Builds the native preset
# first. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh native >/dev/null
bin=build/native/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs
"$bin/boardsuite_make_session" heatsink "$work/heatsink" >docs/report-console.txt
cp "$work/heatsink/report.svg" docs/report.svg
sessions=tests/boardsuite/fixtures/sessions
"$bin/boardsuite" compare "$sessions/heatsink" "$sessions/fan" --out "$work/compare" >/dev/null
cp "$work/compare/compare.svg" docs/compare.svg
for picture in report compare; do
  rsvg-convert --background-color=white docs/$picture.svg -o docs/$picture.png
done
echo "docs/report.svg docs/report.png docs/report-console.txt docs/compare.svg docs/compare.png"
