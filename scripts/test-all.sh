#!/usr/bin/env bash
# Installs what is missing, then builds and tests the suite four ways: natively, natively
# with AddressSanitizer+UndefinedBehaviorSanitizer, and for armhf and aarch64 under qemu.
# The long default runs (label long) run natively and in the board's own armhf build under
# emulation; the sanitizer build keeps only the front-end's one-minute burn-in of them
# (label long-sanitized), and the aarch64 build leaves them all out.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test || exit 1

# Many end-to-end tests mostly wait (samples, prompts, timed passes): two more at a time
# than there are cores keeps the processors busy meanwhile.
jobs=$(( $(nproc) + 2 ))
failed=()
for preset in native asan armhf aarch64; do
  echo "=== $preset ==="
  if ! ./scripts/build.sh "$preset"; then
    failed+=("$preset (build)")
    continue
  fi
  skip=()
  [ "$preset" = asan ] && skip=(-LE '^long$')
  [ "$preset" = aarch64 ] && skip=(-LE long)
  ctest --preset "$preset" -j "$jobs" "${skip[@]}" || failed+=("$preset")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All four test suites passed."
