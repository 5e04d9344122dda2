#!/usr/bin/env python3
"""What the front-end costs and whether the copies add up: two one-minute burn-ins, one
copy and then N copies (default: one per online core), each read from its summary.json.
Prints the front-end's and sampler's processor time as a share of one core, and the N
copies' summed median MFLOPS against N times the one copy's; then the N copies again
on a pseudo-terminal, with the live status line on. Not a test: the figures
depend on the machine. Usage: bench/boardsuite_bench.py [N] [MINUTES]"""
import json
import os
import pty
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BOARDSUITE = os.path.join(ROOT, "build", "native", "bin", "boardsuite")


def run_on_terminal(command, env=None):
    """Runs the command on a pseudo-terminal, its screen read and dropped; its exit status."""
    main_end, other = pty.openpty()
    run = subprocess.Popen(command, stdout=other, env=env)
    os.close(other)
    while True:
        try:
            if not os.read(main_end, 65536):
                break
        except OSError:
            break
    os.close(main_end)
    return run.wait()


def session(copies, minutes, terminal=False):
    """With terminal, on a pseudo-terminal: the live status line rewritten at every sample."""
    with tempfile.TemporaryDirectory(prefix="boardsuite-bench-") as folder:
        command = [BOARDSUITE, "burnin", "--minutes", str(minutes), "--copies", str(copies), "--out", folder]
        if terminal:
            if run_on_terminal(command) != 0:
                raise SystemExit("the session failed")
        else:
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "summary.json"), encoding="utf-8") as handle:
            return json.load(handle)


def main():
    copies = int(sys.argv[1]) if len(sys.argv) > 1 else os.cpu_count()
    minutes = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    subprocess.run(["cmake", "--preset", "native"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "native"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    one = session(1, minutes)
    many = session(copies, minutes)
    live = session(copies, minutes, terminal=True)
    for name, summary in (("1 copy", one), ("%d copies" % copies, many), ("%d, status" % copies, live)):
        cost = summary["frontend"]["cpu_seconds"] + summary["frontend"]["sampler_cpu_seconds"]
        print("%-10s front-end %.3f s + sampler %.3f s of processor time in %.1f s: %.3f%% of one core"
              % (name, summary["frontend"]["cpu_seconds"], summary["frontend"]["sampler_cpu_seconds"],
                 summary["seconds"], 100 * cost / summary["seconds"]))
    single = one["copies"][0]["speed"]["median"]
    total = sum(copy["speed"]["median"] for copy in many["copies"])
    print("median MFLOPS: 1 copy %.0f; %d copies %.0f in all = %.3f x %d times one copy"
          % (single, copies, total, total / (copies * single), copies))


if __name__ == "__main__":
    main()
