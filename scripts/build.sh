#!/usr/bin/env bash
# Configures and builds one preset (native by default): scripts/build.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-native}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
