#!/usr/bin/env python3
"""Vistamark's frame rates on this machine's renderer, against glmark2-es2 run here and now,
and the share of Vistamark's own code in the CPU time of its run.

Vistamark runs its benchmark (16 tests of 10 s) at 1280 x 720 off screen under
`perf record`; the 16 rates come from its results file, the CPU shares from the samples
(by the file each sampled instruction lies in). glmark2-es2 (Debian package
glmark2-es2-x11) then draws at the same size off screen under an Xvfb of the script's
own. The scenes differ: glmark2's `build` scene draws a lit model through client-side
arrays (use-vbo=false) or buffer objects, `texture` a textured cube; the ratios put
Vistamark's heaviest shaded and textured scenes beside them for scale. Both programs share
the renderer's threads (LP_NUM_THREADS) as it chooses them.

  bench/vistamark_bench.py [--program build/native/bin/Vistamark] [--glmark-seconds 10]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROWS = ("900+", "9000+", "18000+", "36000+")
COLUMNS = ("WireFrame", "Shaded", "Shaded+", "Textured")
PEER_SCENES = ("build:use-vbo=false", "build:use-vbo=true", "texture:texture-filter=nearest")
# The files whose samples count as the renderer's: Mesa's EGL, GL and driver libraries,
# LLVM, and the renderer's code made at run time (perf knows no file for it).
GRAPHICS = re.compile(r"libEGL|libGLES|libGLdispatch|libglapi|libgallium|_dri\.so|libLLVM|libgbm|libdrm|"
                      r"libX11|libxcb|\[unknown\]|\[JIT\]|anon|perf-\d+\.map")


def run_vistamark(program, folder):
    # The pictures come from the data folder beside the program's.
    env = dict(os.environ, EGL_PLATFORM="surfaceless")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    subprocess.run(["perf", "record", "-q", "-F", "999", "-o", "perf.data", "--", program, "W", "1280", "H", "720"],
                   cwd=folder, env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, "Vistamark.txt"), encoding="latin-1") as handle:
        record = handle.read()
    rates = [float(v) for v in re.findall(r"^ Test +\d+ +[\d.]+ seconds, +([\d.]+) FPS$", record, re.M)]
    if len(rates) != 16:
        raise SystemExit("Vistamark did not finish its 16 tests:\n" + record)
    return rates, cpu_shares(folder, os.path.basename(program))


def cpu_shares(folder, program_name):
    """Per cent of the samples in the program's own file, in the C and C++ libraries, in
    the graphics libraries and renderer, and elsewhere (the kernel, the loader)."""
    report = subprocess.run(["perf", "report", "-i", "perf.data", "--stdio", "--sort", "dso", "-q"],
                            cwd=folder, check=True, capture_output=True, text=True).stdout
    shares = {"program": 0.0, "C/C++ libraries": 0.0, "graphics": 0.0, "other": 0.0}
    for line in report.splitlines():
        match = re.match(r"\s*([\d.]+)%\s+(.*\S)", line)
        if not match:
            continue
        share, dso = float(match.group(1)), match.group(2)
        if dso == program_name:
            shares["program"] += share
        elif re.match(r"lib(c|m|stdc\+\+|gcc_s)[.-]", dso):
            shares["C/C++ libraries"] += share
        elif GRAPHICS.search(dso):
            shares["graphics"] += share
        else:
            shares["other"] += share
    return shares


def run_glmark(seconds):
    """glmark2-es2's frames per second for each peer scene, off screen under an Xvfb of
    our own."""
    if shutil.which("glmark2-es2") is None or shutil.which("Xvfb") is None:
        raise SystemExit("glmark2-es2 and Xvfb are needed: apt-get install glmark2-es2-x11 xvfb")
    with tempfile.TemporaryDirectory(prefix="vistamark-bench-x-") as folder:
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                                   "-noreset"],
                                  pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
        os.close(write)
        try:
            with os.fdopen(read) as displayfd:
                display = ":" + displayfd.readline().strip()
            env = dict(os.environ, DISPLAY=display)
            env.pop("EGL_PLATFORM", None)
            command = ["glmark2-es2", "--off-screen", "-s", "1280x720"]
            for scene in PEER_SCENES:
                command += ["-b", "%s:duration=%d" % (scene, seconds)]
            out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
        finally:
            server.terminate()
            server.wait()
    rates = {}
    for scene in PEER_SCENES:
        name, options = scene.split(":", 1)
        match = re.search(r"^\[%s\] [^\n]*%s[^\n]*FPS: (\d+)" % (re.escape(name), re.escape(options)), out, re.M)
        if not match:
            raise SystemExit("glmark2-es2 gave no rate for %s:\n%s" % (scene, out))
        rates[scene] = float(match.group(1))
    return rates


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "native", "bin", "Vistamark"))
    parser.add_argument("--glmark-seconds", type=int, default=10, help="seconds per glmark2 scene")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if shutil.which("perf") is None:
        raise SystemExit("perf is needed: apt-get install linux-perf")

    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="vistamark-bench-") as folder:
        rates, shares = run_vistamark(program, folder)
    peer = run_glmark(args.glmark_seconds)

    print("Vistamark at 1280 x 720, off screen (frames per second)")
    print("%9s" % "" + "".join("%10s" % c for c in COLUMNS))
    for g, row in enumerate(ROWS):
        print("%9s" % row + "".join("%10.2f" % rates[4 * g + m] for m in range(4)))
    print("\nglmark2-es2 at 1280 x 720, off screen")
    for scene, fps in peer.items():
        print("  %-34s %8.0f FPS" % (scene, fps))
    print("\nratio (Vistamark / glmark2-es2)")
    pairs = (("36000+ Shaded", rates[13], "build:use-vbo=false"),
             ("36000+ Textured", rates[15], "texture:texture-filter=nearest"),
             ("900+ Textured", rates[3], "texture:texture-filter=nearest"))
    for label, ours, scene in pairs:
        print("  %-16s / %-32s %7.3f" % (label, scene, ours / peer[scene]))
    print("\nCPU time of the Vistamark run, by where it was spent (perf samples)")
    for part, share in shares.items():
        print("  %-18s %6.2f%%" % (part, share))
    print("\n(%.0f s in all)" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
