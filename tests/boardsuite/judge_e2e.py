"""boardsuite end to end: how whole sessions are judged where a part of them is missing, a
gate could not look, a limit came early or late, the monitor was killed or the front-end was
held up."""
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boardsuite_e2e as base  # noqa: E402
from suite_e2e import main  # noqa: E402

MEMORY = ["memory", "--copies", "1", "--seconds", "1"]
STEADY = "0 50.0 1500 0x0\n"

# A firmware tool that cannot reach the firmware for its flags, as when the user may not
# open the firmware's device; the monitor's readings still come.
VCHI_TOOL = """#!/bin/sh
echo "$1" >> "$0.asked"
case "$1" in
  measure_clock) echo "frequency(48)=1500000000" ;;
  measure_temp) echo "temp=50.0'C" ;;
  *) echo "VCHI initialization failed" >&2; exit 255 ;;
esac
"""


def asked(tool):
    """The questions the tool was asked so far, one a line."""
    try:
        with open(tool + ".asked", encoding="utf-8") as handle:
            return handle.read()
    except FileNotFoundError:
        return ""


class FirmwareWithoutFlags(base.SessionTest):
    def start_with_tool(self, name, *args):
        tools = os.path.join(self.folder, name + "-tools")
        os.mkdir(tools)
        tool = os.path.join(tools, "vcgencmd")
        with open(tool, "w") as handle:
            handle.write(VCHI_TOOL)
        os.chmod(tool, 0o755)
        out = os.path.join(self.folder, name)
        # The tool's quick answer may still come late on a loaded machine: the front-end
        # waits for it as long as the test does, as it never does on a board.
        command = self.command(base.boardsuite(), list(args) + ["--out", out] + base.PATIENT_TOOL
                               + base.launcher_args())
        env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"])
        return tool, subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, env=env)

    def hold_until_asked(self, name, tool):
        """Holds the session's copy until the sampler has asked its second get_throttled: the
        tool's words come with its first interval's readings, which a loaded machine under
        an emulator may not finish within a short load."""
        out = os.path.join(self.folder, name)
        self.wait_for_text(os.path.join(name, "logInt1.txt"), " Tests\n", timeout=180)
        copy = next((int(pid) for pid in base.processes_in(out) if b"intstress" in base.command_line(pid)), None)
        self.assertIsNotNone(copy, "no copy running in %s" % out)
        os.kill(copy, signal.SIGSTOP)
        try:
            self.assertTrue(base.wait_until(lambda: asked(tool).count("get_throttled") >= 2, timeout=240),
                            "the sampler never asked twice")
        finally:
            os.kill(copy, signal.SIGCONT)

    def test_fail_on_fails_naming_the_tools_words_once(self):
        gated_tool, gated = self.start_with_tool("gated", *(MEMORY + ["--fail-on", "any"]))
        _, open_ = self.start_with_tool("open", *MEMORY)
        self.hold_until_asked("gated", gated_tool)
        out, err = gated.communicate(timeout=300)
        self.assertEqual(gated.returncode, 1, out + err)
        self.assertEqual(out.splitlines()[-1],
                         " Verdict: FAIL: --fail-on: the throttling flags could not be read during the load: the "
                         "firmware tool %s said \"VCHI initialization failed\" (status 255)" % gated_tool)
        self.assertEqual((out + err).count("VCHI"), 1, out + err)
        with open(os.path.join(self.folder, "gated", "summary.json"), encoding="utf-8") as handle:
            self.assertIn('"exit_status": 1', handle.read())
        # Without a gate the same board passes, its throttling said to be unavailable.
        out, err = open_.communicate(timeout=300)
        self.assertEqual(open_.returncode, 0, out + err)
        self.assertEqual(out.splitlines()[-1], " Verdict: PASS")
        self.assertIn("\n Throttling: throttling not available (", out)


class EarlyLimits(base.ScriptedBoard):
    def test_limit_at_rest_exactly_at_the_sample_means_no_load(self):
        # The temperature sits exactly at the limit from the first sample on.
        session = self.start_on("at-rest", STEADY, *(MEMORY + ["--idle", "1m", "--cooldown", "5s",
                                                                "--max-temp", "50", "--status-every", "1h"]))
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 1, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: the temperature limit of 50.0 C was reached at "
                                               r"0:\d\d into the session \(\d\d:\d\d:\d\d UTC\) in the idle phase, 50.0 C: the load "
                                               r"never started$")
        self.assertIn("\n No copies ran: the load never started\n", out)
        self.assertIn("\n   peak                   50.0 C   in the idle phase: the load never started\n", out)
        self.assertIn("\n   cool-down            none: the load never started\n", out)
        self.assertNotIn("into the load", out)
        summary = self.summary_of("at-rest")
        self.assertEqual(summary["copies"], [])
        self.assertIsNone(summary["phases"]["cooldown"])
        self.assertLess(summary["limit"]["reached_at_seconds"], 30, "the idle minute was cut short")
        self.assertEqual({row["phase"] for row in self.samples_of("at-rest")} - {"after"}, {"idle"})

    def test_stopped_in_the_idle_phase_has_no_load(self):
        # By the limit, by Ctrl-C and by SIGTERM: the console says the load never started,
        # and the summary has no load, not one of no length.
        hot = self.start_on("idle-limit", STEADY, *(MEMORY + ["--idle", "1m", "--max-temp", "50",
                                                               "--status-every", "1h"]))
        stopped = {sig: self.start_on("idle-" + sig.name, STEADY, *(MEMORY + ["--idle", "1m", "--cooldown", "5s",
                                                                           "--status-every", "1h"]))
                   for sig in (signal.SIGINT, signal.SIGTERM)}
        for sig, session in stopped.items():
            self.wait_for_text(os.path.join("idle-" + sig.name, "Thermwatch.txt"), " ARM MHz, ", timeout=180)
            session.send_signal(sig)
        sessions = [("idle-limit", hot, 1)] + [("idle-" + sig.name, session, 130) for sig, session in stopped.items()]
        for name, session, status in sessions:
            with self.subTest(name):
                out, err = session.communicate(timeout=300)
                self.assertEqual(session.returncode, status, out + err)
                self.assertIn("\n No copies ran: the load never started\n", out)
                if status == 130:
                    self.assertRegex(out.splitlines()[-1], r"^ Verdict: INTERRUPTED: by (Ctrl-C|SIGTERM) at 0:\d\d "
                                                           r"into the session \(\d\d:\d\d:\d\d UTC\) in the idle phase; ")
                summary = self.summary_of(name)
                self.assertIsNotNone(summary["phases"]["idle"])
                self.assertEqual((summary["phases"]["load"], summary["phases"]["cooldown"]), (None, None))
                self.assertEqual({row["phase"] for row in self.samples_of(name)}, {"idle"})

    def test_heat_in_the_cool_down_is_not_the_limit_reached(self):
        # The board turns hot once the stream shows the cool-down: the load is over.
        session = self.start_on("hot-after", STEADY, *(MEMORY + ["--cooldown", "4s", "--max-temp", "60",
                                                                  "--status-every", "1h", "--samples-jsonl", "-"]))
        phases = []
        for line in session.stdout:
            if line.startswith('{"kernel":'):
                continue  # the machine's kernel may say something meanwhile
            phases.append(json.loads(line)["phase"])
            if phases[-1] == "cooldown" and phases.count("cooldown") == 1:
                self.set_profile("hot-after", "0 90.0 1500 0x0\n")
        _, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, err)
        self.assertEqual(err.splitlines()[-1], " Verdict: PASS", err)
        summary = self.summary_of("hot-after")
        self.assertIsNone(summary["limit"]["reached_at_seconds"])
        self.assertEqual(summary["temperature_c"]["peak"], 90.0, "the heat was sampled")
        self.assertIn("cooldown", {row["phase"] for row in self.samples_of("hot-after")
                                   if row["temperature_c"] == "90.0"})

    def test_interval_that_leaves_the_load_too_few_samples_is_refused(self):
        run = self.run_program(base.boardsuite(), *(MEMORY + ["--interval", "5", "--out", "refused"]))
        self.assertEqual(run.status, 2, run.stdout + run.stderr)
        self.assertEqual(run.stderr, "boardsuite: --interval 5 s leaves the load of about 14 s fewer than 3 samples: "
                                     "give an --interval of at most 4 s, or a longer load\n")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "refused", "summary.json")))

    def test_interrupted_cool_down_keeps_its_phase(self):
        session = self.start_on("cooling", STEADY, *(MEMORY + ["--cooldown", "10m", "--status-every", "1s"]))
        # The plain status line comes each second: the first of the cool-down is the cue.
        for line in session.stdout:
            if line.startswith(" cool-down "):
                break
        session.send_signal(signal.SIGINT)
        out, err = session.communicate(timeout=60)
        self.assertEqual(session.returncode, 130, out + err)
        self.assertIn(" in the cool-down; ", out.splitlines()[-1])
        cooldown = self.summary_of("cooling")["phases"]["cooldown"]
        self.assertIsNotNone(cooldown)
        rows = self.samples_of("cooling")
        for row in rows:
            at = float(row["seconds"])
            # samples.csv gives a tenth of a second: a sample that close to an edge lies on
            # either side of it.
            if min(abs(at - cooldown["from_seconds"]), abs(at - cooldown["to_seconds"])) <= 0.05:
                continue
            inside = cooldown["from_seconds"] < at <= cooldown["to_seconds"]
            self.assertEqual(row["phase"] == "cooldown", inside, (row, cooldown))


def monitor_pid(out):
    """The monitor's process of the session in out (its emulator's, in a cross build)."""
    for pid in base.processes_in(out):
        words = base.command_line(pid).split(b"\0")
        if any(word.endswith(b"/Thermwatch") for word in words) and base.process_running(pid):
            return int(pid)
    return None


def increasing(rows):
    return all(float(a["seconds"]) < float(b["seconds"]) for a, b in zip(rows, rows[1:]))


# Launchers whose second monitor ends at once (ONCE), or whose first is planned for three
# samples only, as a copy that runs past the monitor's planned length finds it (OUTRUN).
ONCE_LAUNCHER = """#!/bin/sh
case "$1" in
  */Thermwatch)
    if [ -e "$0.monitor" ]; then exit 1; fi
    : > "$0.monitor" ;;
esac
exec {prefix} "$@"
"""
OUTRUN_LAUNCHER = """#!/bin/sh
case "$1" in
  */Thermwatch)
    if [ ! -e "$0.monitor" ]; then
      : > "$0.monitor"
      exec {prefix} "$1" P 3 S 1
    fi ;;
esac
exec {prefix} "$@"
"""


class MonitorGone(base.ScriptedBoard):
    def kill_monitor(self, name):
        """Kills the session's monitor with SIGKILL once it has taken three samples."""
        out = os.path.join(self.folder, name)
        self.wait_for_text(os.path.join(name, "Thermwatch.txt"), " ARM MHz, ", timeout=180)
        base.wait_until(lambda: self.read_in(name, "Thermwatch.txt").count(" ARM MHz, ") >= 3, timeout=180)
        pid = monitor_pid(out)
        self.assertIsNotNone(pid, "no monitor running in %s" % out)
        os.kill(pid, signal.SIGKILL)
        self.assertTrue(base.wait_until(lambda: not base.process_running(pid)), "the monitor outlived SIGKILL")

    def read_in(self, name, file):
        with open(os.path.join(self.folder, name, file), encoding="latin-1") as handle:
            return handle.read()

    def test_killed_monitor_is_started_again_and_the_limit_looks_on(self):
        session = self.start_on("killed", STEADY, *(["memory", "--copies", "1", "--seconds", "2", "--max-temp", "60",
                                                     "--status-every", "1h"]))
        self.kill_monitor("killed")
        # Hot from now on: only a monitor started again can see it.
        self.set_profile("killed", "0 75.0 1500 0x0\n")
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 1, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: the temperature limit of 60.0 C was reached at "
                                               r"0:\d\d into the load \(\d\d:\d\d:\d\d UTC\), 75.0 C: the load was stopped$")
        self.assertRegex(out, r"\n Note: the monitor Thermwatch ended before the run did, at (\d:\d\d) into the load "
                              r"\(died of signal KILL\): started again at \d:\d\d into the load\n")
        self.assertEqual(self.read_in("killed", "Thermwatch.txt").count(" Temperature and CPU MHz Measurement"), 2)
        rows = self.samples_of("killed")
        self.assertTrue(increasing(rows), rows)
        summary = self.summary_of("killed")
        self.assertGreater(summary["samples"], 3)
        self.assertEqual(summary["samples"], len(rows))

    def test_stopped_and_continued_monitor_leaves_a_gap_and_rows_in_order(self):
        session = self.start_on("stopped", STEADY, *(MEMORY + ["--max-temp", "60", "--status-every", "1h"]))
        self.wait_for_text(os.path.join("stopped", "Thermwatch.txt"), " ARM MHz, ", timeout=180)
        pid = monitor_pid(os.path.join(self.folder, "stopped"))
        self.assertIsNotNone(pid)
        os.kill(pid, signal.SIGSTOP)
        time.sleep(4.5)
        os.kill(pid, signal.SIGCONT)
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: PASS: 0:0\d of the load's temperature not measured$")
        self.assertNotIn("the monitor Thermwatch ended", out, "a stopped monitor is no ended one")
        rows = self.samples_of("stopped")
        self.assertTrue(increasing(rows), [row["seconds"] for row in rows])
        self.assertGreaterEqual(self.summary_of("stopped")["limit"]["load_seconds_not_measured"], 4.5 - 2 - 0.5)

    def start_launched(self, name, script, *args):
        """A session whose programs start through the launcher script (and the emulator, in
        a cross build)."""
        launcher = os.path.join(self.folder, name + "-launcher")
        prefix = base.launcher_args()
        with open(launcher, "w") as handle:
            handle.write(script.replace("{prefix}", prefix[0].split("=", 1)[1] if prefix else ""))
        os.chmod(launcher, 0o755)
        command = self.command(base.boardsuite(), list(args) + ["--out", os.path.join(self.folder, name),
                                                                "--launcher=" + launcher] + base.PATIENT_TOOL)
        return subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=self.board(name, STEADY))

    def test_outrun_monitor_is_started_again(self):
        session = self.start_launched("outrun", OUTRUN_LAUNCHER, *(MEMORY + ["--status-every", "1h"]))
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS"), out)
        self.assertRegex(out, r"\n Note: the monitor Thermwatch ended before the run did, at \d:\d\d into the load "
                              r"\(ended with status 0\): started again at \d:\d\d into the load\n")
        rows = self.samples_of("outrun")
        self.assertTrue(increasing(rows), rows)
        load = self.summary_of("outrun")["phases"]["load"]
        self.assertGreater(float(rows[-1]["seconds"]), load["to_seconds"] - 2.5, "sampled to the load's end")

    def test_monitor_that_cannot_start_again_leaves_the_rest_not_measured(self):
        session = self.start_launched("once", ONCE_LAUNCHER, *(MEMORY + ["--max-temp", "60", "--status-every", "1h"]))
        self.kill_monitor("once")
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        last = out.splitlines()[-1]
        match = re.match(r"^ Verdict: PASS: (\d+):(\d\d) of the load's temperature not measured$", last)
        self.assertTrue(match, out)
        self.assertIn("\n Note: the monitor Thermwatch ended before the run did, at ", out)
        self.assertRegex(out, r"\n Note: the monitor Thermwatch ended before the run did, at \d:\d\d into the load "
                              r"\(ended with status 1\)\n")
        summary = self.summary_of("once")
        load = summary["phases"]["load"]
        rows = self.samples_of("once")
        # Unknown from an interval after the last sample to the load's end.
        unmeasured = load["to_seconds"] - float(rows[-1]["seconds"]) - 1
        said = summary["limit"]["load_seconds_not_measured"]
        self.assertGreaterEqual(said, unmeasured - 0.2)
        self.assertLessEqual(said, load["to_seconds"] - load["from_seconds"])
        self.assertAlmostEqual(int(match.group(1)) * 60 + int(match.group(2)), said, delta=1)
        self.assertEqual(summary["throttling"]["gaps"][-1]["to_seconds"], summary["seconds"])
        self.assertEqual(summary["verdict_reasons"], [last.split(": ", 2)[2]])
        with open(os.path.join(self.folder, "once", "report.svg"), encoding="utf-8") as handle:
            self.assertIn(">no samples<", handle.read())


class HeldUp(base.ScriptedBoard):
    def test_a_stopped_front_end_leaves_a_gap_said_as_not_measured(self):
        session = self.start_on("held", STEADY, "memory", "--copies", "1", "--seconds", "4", "--status-every", "1h")
        self.wait_for_text(os.path.join("held", "logInt1.txt"), " Tests\n", timeout=180)
        time.sleep(2)
        # As Ctrl-Z stops it: its own clock runs on, its sampler does not.
        session.send_signal(signal.SIGSTOP)
        time.sleep(8)
        session.send_signal(signal.SIGCONT)
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        last = out.splitlines()[-1]
        self.assertRegex(last, r"^ Verdict: PASS: \d+:\d\d of the load's throttling not measured$")
        self.assertRegex(out, r"\n Note: no samples from \d:\d\d(?: before the load)? to \d:\d\d (?:into|before) the load "
                              r"\(\d+:\d\d not measured\): the session was "
                              r"held up\n")
        summary = self.summary_of("held")
        gaps = summary["throttling"]["gaps"]
        # Stopped for 8 s: at least the stop less an interval either side is unknown. A busy
        # machine may hold the sampler up at other moments too, and those are gaps as well.
        self.assertTrue(any(gap["to_seconds"] - gap["from_seconds"] >= 8 - 2 - 0.5 for gap in gaps), gaps)
        self.assertGreaterEqual(summary["throttling"]["load_seconds_not_measured"], 8 - 2 - 0.5)
        with open(os.path.join(self.folder, "held", "report.svg"), encoding="utf-8") as handle:
            self.assertIn(">no samples<", handle.read())


if __name__ == "__main__":
    main()
