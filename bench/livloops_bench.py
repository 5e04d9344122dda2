#!/usr/bin/env python3
"""Speed of livloops, measured here and now.

1. A default run of the program (runSecs = 1): the spread of the 72 measured kernel
   seconds around runSecs (aim: every kernel within 10 %), and the run's wall time against
   the 72 x runSecs of measured work (aim: at most 1.2).
2. livloops_bench: each kernel's MFLOPS as the program runs it (exact evaluation, no
   contraction) against the same sources built at the compiler's most aggressive options
   for this machine, measured in turn in one run; a ratio below 1 means the aggressive
   build is faster.

  bench/livloops_bench.py [--seconds 0.3] [--rounds 3] [--skip-run]
"""
import argparse
import os
import re
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULT = re.compile(r"^(..) (...) x(....) (..) (.{13}) (.{5})(.{8}) (....) (.{22}) (..)$", re.M)
RUN_SECS = 1.0


def build():
    subprocess.run(["cmake", "--preset", "native"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "native", "--target", "livloops", "livloops_bench"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def default_run():
    program = os.path.join(ROOT, "build", "native", "bin", "livloops")
    with tempfile.TemporaryDirectory(prefix="livloops-bench-") as folder:
        start = time.monotonic()
        console = subprocess.run([program], cwd=folder, check=True, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True).stdout
        wall = time.monotonic() - start
    rows = RESULT.findall(console)
    if len(rows) != 72:
        raise SystemExit("expected 72 result lines:\n" + console)
    secs = [float(row[5]) for row in rows]
    work = 72 * RUN_SECS
    within = sum(1 for s in secs if abs(s - RUN_SECS) <= 0.1 * RUN_SECS)
    print("Default run: kernel seconds against runSecs = %.1f" % RUN_SECS)
    for part in range(3):
        part_secs = secs[24 * part:24 * part + 24]
        print("  part %d: lowest %.2f, highest %.2f, mean %.2f" %
              (part + 1, min(part_secs), max(part_secs), sum(part_secs) / 24))
        print("          " + " ".join("%4.2f" % s for s in part_secs))
    print("  within 10 %%: %d of 72; spread %.2f .. %.2f x runSecs" %
          (within, min(secs) / RUN_SECS, max(secs) / RUN_SECS))
    print("  wall time %.1f s against %.0f s of measured work: %.2f (measured seconds sum %.1f s)\n" %
          (wall, work, wall / work, sum(secs)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", default="0.3", help="seconds per kernel measurement")
    parser.add_argument("--rounds", default="3", help="rounds, the best of which counts")
    parser.add_argument("--skip-run", action="store_true", help="leave out the default run")
    args = parser.parse_args()
    build()
    if not args.skip_run:
        default_run()
    subprocess.run([os.path.join(ROOT, "build", "native", "bin", "livloops_bench"), args.seconds, args.rounds],
                   check=True)


if __name__ == "__main__":
    main()
