#!/usr/bin/env bash
# Installs what is missing, then builds and tests the suite four ways: natively, natively
# with AddressSanitizer+UndefinedBehaviorSanitizer, and for armhf and aarch64 under qemu.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test || exit 1

jobs=$(nproc)
failed=()
for preset in native asan armhf aarch64; do
  echo "=== $preset ==="
  if ! ./scripts/build.sh "$preset"; then
    failed+=("$preset (build)")
    continue
  fi
  ctest --preset "$preset" -j "$jobs" || failed+=("$preset")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All four test suites passed."
