#!/usr/bin/env bash
# Installs what is missing, then builds and tests the suite four ways: natively, natively
# with AddressSanitizer+UndefinedBehaviorSanitizer, and for armhf and aarch64 under qemu.
# The long default runs (label long) run natively and in the board's own armhf build under
# emulation, less the front-end's sessions around programs that armhf runs at length on
# their own (label long-native); the sanitizer build keeps only the front-end's one-minute
# burn-in of them (label long-sanitized), and the aarch64 build leaves them all out. Of
# the tests of code that is the same on both ARM targets, each emulated build leaves out
# what the other runs (label emulated-elsewhere), and the sanitizer build leaves out the
# whole-length sessions whose code a shorter test runs there (label sanitized-elsewhere).
# The fault sweeps (label sweep) judge the front-end's handling, the same code everywhere,
# and run natively only.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test || exit 1

presets=(native asan armhf aarch64)
# Many end-to-end tests mostly wait (samples, prompts, timed passes, the fleet's boards):
# four more at a time than there are cores keeps the processors busy meanwhile.
jobs=$(( $(nproc) + 4 ))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failed=()
# Each phase's wall time, said at the end: where the command's time goes.
phases=()
phase_start=$SECONDS
end_phase() {
  local took=$((SECONDS - phase_start))
  phases+=("$(printf '%-50s %3d:%02d' "$1" $((took / 60)) $((took % 60)))")
  phase_start=$SECONDS
}

# Each preset's build runs while the one before it is tested, giving way to the tests
# (nice): many of them wait for a program's own time, and the compilers fill the gaps.
start_build() {
  nice -n 10 ./scripts/build.sh "$1" >"$logs/$1.log" 2>&1 &
  build_pid=$!
}
finish_build() {
  if wait "$build_pid"; then
    return 0
  fi
  tail -n 40 "$logs/$1.log"
  failed+=("$1 (build)")
  return 1
}

echo "=== build ${presets[0]} ==="
start_build "${presets[0]}"
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  built=true
  finish_build "$preset" || built=false
  if [ "$i" -eq 0 ]; then end_phase "build $preset"; else end_phase "build $preset, the rest after the tests"; fi
  next=${presets[$((i + 1))]:-}
  [ -n "$next" ] && { echo "=== build $next (beside the tests of $preset) ==="; start_build "$next"; }
  $built || continue
  echo "=== test $preset ==="
  skip=()
  [ "$preset" = asan ] && skip=(-LE '^(long|sanitized-elsewhere|sweep)$')
  [ "$preset" = armhf ] && skip=(-LE '^(long-native|emulated-elsewhere|sweep)$')
  [ "$preset" = aarch64 ] && skip=(-LE 'long|emulated-elsewhere|sweep')
  ctest --preset "$preset" -j "$jobs" "${skip[@]}" || failed+=("$preset")
  end_phase "test $preset${next:+ (build $next beside)}"
done
printf '%s\n' "Time per phase:" "${phases[@]}" "$(printf '%-50s %3d:%02d' total $((SECONDS / 60)) $((SECONDS % 60)))"

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All four test suites passed."
