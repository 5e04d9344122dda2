#!/usr/bin/env python3
"""What the supply and power readings add to the front-end's processor time: burn-in
sessions of one copy on a pseudo-terminal (the live status line on), in alternate rounds
with a board tool that answers every question (a Pi 5's rails and input, the core's
volts, a fan in the fixture sysfs tree) and with the same tool refusing those questions
(asked once, then not again), which is the peer: get_throttled and the monitor alone.
Prints each session's front-end and sampler time as a share of one core, and the ratio
of the readings' sessions to the peer's. The tool is a small C program built here that
prints the fixture's answers, a process per question as the board's own vcgencmd is.
Not a test: the figures depend on the machine.
Usage: taskset -c 0,1 bench/power_bench.py [MINUTES] [ROUNDS]"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from boardsuite_bench import BOARDSUITE, ROOT, run_on_terminal

FIRMWARE = os.path.join(ROOT, "tests", "sensors", "fixtures", "firmware", "pi5")
SYSFS = os.path.join(ROOT, "tests", "sensors", "fixtures", "sysfs", "pi5")

# The fixture's answers for ANSWERS' questions; without ANSWERS it refuses them, as a
# board without the chip does.
TOOL = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static int answer(const char* file) {
  const char* folder = getenv("ANSWERS");
  if (!folder) { puts("error=2 error_msg=\"Command not registered\""); return 2; }
  char path[4096], text[8192];
  snprintf(path, sizeof path, "%s/%s", folder, file);
  FILE* in = fopen(path, "r");
  if (!in) return 2;
  size_t got = fread(text, 1, sizeof text, in);
  fclose(in);
  fwrite(text, 1, got, stdout);
  return 0;
}
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!strcmp(argv[1], "get_throttled")) return puts("throttled=0x0") < 0;
  if (!strcmp(argv[1], "measure_temp")) return puts("temp=50.0'C") < 0;
  if (!strcmp(argv[1], "measure_clock")) return puts("frequency(48)=1500000000") < 0;
  if (!strcmp(argv[1], "pmic_read_adc")) return answer(argc > 2 ? "pmic_read_adc_EXT5V_V.txt" : "pmic_read_adc.txt");
  if (!strcmp(argv[1], "measure_volts")) return answer("measure_volts_core.txt");
  return 2;
}
"""


def build_tool(tools):
    os.makedirs(tools, exist_ok=True)
    source = os.path.join(tools, "vcgencmd.c")
    with open(source, "w") as handle:
        handle.write(TOOL)
    subprocess.run(["cc", "-O2", "-o", os.path.join(tools, "vcgencmd"), source], check=True)


def session(folder, minutes, readings):
    tools = os.path.join(folder, "tools")
    out = os.path.join(folder, "with" if readings else "peer")
    empty = os.path.join(folder, "no-sensors")
    os.makedirs(empty, exist_ok=True)
    env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"], SUITE_SYSFS_ROOT=SYSFS if readings else empty)
    if readings:
        env["ANSWERS"] = FIRMWARE
    if run_on_terminal([BOARDSUITE, "burnin", "--minutes", str(minutes), "--copies", "1", "--out", out], env) != 0:
        raise SystemExit("the session failed")
    with open(os.path.join(out, "summary.json"), encoding="utf-8") as handle:
        summary = json.load(handle)
    shutil.rmtree(out)
    if readings and summary["power"]["input_volts_min"] is None:
        raise SystemExit("the readings' session read no input volts")
    return summary


def share(summary):
    frontend = summary["frontend"]
    return (frontend["cpu_seconds"] + frontend["sampler_cpu_seconds"]) / summary["seconds"]


def main():
    minutes = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    subprocess.run(["cmake", "--preset", "native"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "native"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    ratios = []
    with tempfile.TemporaryDirectory(prefix="power-bench-") as folder:
        build_tool(os.path.join(folder, "tools"))
        for number in range(rounds):
            peer, readings = session(folder, minutes, False), session(folder, minutes, True)
            for name, summary in (("peer", peer), ("readings", readings)):
                print("round %d %-8s front-end %.3f s + sampler %.3f s in %.1f s: %.3f%% of one core"
                      % (number + 1, name, summary["frontend"]["cpu_seconds"],
                         summary["frontend"]["sampler_cpu_seconds"], summary["seconds"], 100 * share(summary)))
            ratios.append(share(readings) / share(peer))
            print("round %d readings / peer: %.2f" % (number + 1, ratios[-1]))
    ratios.sort()
    print("median ratio %.2f over %d rounds; the budget is 0.5%% of one core" % (ratios[len(ratios) // 2], rounds))


if __name__ == "__main__":
    main()
