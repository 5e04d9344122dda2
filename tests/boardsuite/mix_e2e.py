"""boardsuite end to end: every load at once (mix), at its shortest length, with a copy
that fails, and stopped by Ctrl-C."""
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boardsuite_e2e as base  # noqa: E402
from suite_e2e import main, options  # noqa: E402

# A copy stopped at the mix's length is killed after this long if it has not ended.
STOP_GRACE = 5


def graphics():
    """Vistamark's copy where it is built."""
    return options().get("graphics", "0") == "1"


class MixSession(base.GraphicsSession):
    LOADS = ["burnin", "memory", "storage"]

    def start_mix(self):
        # One burn-in copy and a tiny window: the machine runs other tests beside it. No
        # display is set: Vistamark draws off screen by itself.
        return self.start("mix", "--minutes", "1", "--burnin", "1", "--graphics", "1" if graphics() else "0",
                          "--width", "96", "--height", "64", "--status-every", "10", env=self.graphics_env())

    def loads(self):
        return self.LOADS + (["graphics"] if graphics() else [])

    def labels(self):
        return ["emberfloat2 L1", "intstress L1", "storestress L1"] + (["Vistamark"] if graphics() else [])


class Mix(MixSession):
    """A minute of every load, the memory copy killed early on: the others run the whole minute and are
    stopped together at its end, complete."""

    def test_every_load_at_once_and_a_copy_that_fails(self):
        session = self.start_mix()
        self.wait_for_text("results/logInt1.txt", "Result OK", timeout=180)
        victims = [pid for pid in base.processes_in(self.results())
                   if b"intstress" in base.command_line(pid) and b"\0L\x001\0" in base.command_line(pid)]
        self.assertEqual(len(victims), 1, victims)
        os.kill(int(victims[0]), 9)
        out, err = session.communicate(timeout=600)
        self.assertEqual(session.returncode, 2, out + err)
        self.assertIn(" boardsuite mix: 1 stage, ", out)
        self.assertIn("\n mix: every load at once for 1 minute, each program's settings chosen to last it\n"
                      " burnin: 1 copy of emberfloat2 for 1 minute\n"
                      " memory: 1 copy of intstress, 65536 KBytes, 5 seconds per test\n"
                      " storage: 1 copy of storestress, 4 files of 6.75 MB each in %s, at least 1.0 minutes of direct"
                      " reading\n" % os.path.realpath(self.results()), out)
        # Stopped at the length: its whole passes, and no count of passes it was never meant to reach.
        self.assertRegex(out, r"\n emberfloat2 L1 +[1-9]\d* +0 ")
        self.assertRegex(out, r"\n intstress L1 +([1-9]|1[01])/12 +0 ")
        self.assertRegex(out, r"\n storestress L1 +([3-9]|\d\d) +0 ")
        self.assertIn("   intstress L1: died of signal KILL\n", out)
        # Said as it happened, and in the verdict's notes.
        early = r"intstress L1 ended early: after 0:[0-3]\d of the 1:00 asked\n"
        self.assertRegex(out, r"\n " + early + r"(.*\n)* Note: " + early)
        self.assertIn(" Verdict: FAIL: a program did not run to its end\n", out)
        # Each running load's speed in one status line, once each had a pass; the memory
        # copy's no more once it has ended.
        running = r"  cpu [\d.]+ MFLOPS  disk [\d.]+ MB/s" + (r"  gpu [\d.]+ FPS" if graphics() else "")
        self.assertRegex(out, r"\n mix \(1 of 1\)  .*" + running + "\n")
        after = out.split(" intstress L1 ended early", 1)[1].split("\n\n", 1)[0]
        self.assertNotIn(" mem ", after)
        if graphics():
            self.assertIn(" graphics: Vistamark reliability run, 15 tests of 4 seconds, 96 x 64 pixels, off screen\n",
                          out)
            self.assertRegex(out, r"\n Vistamark +[1-9]\d* +0 ")
        self.assertEqual(base.left_running(self.results()), [], "every child is gone")
        self.assertFalse([name for name in os.listdir(self.results()) if name.startswith("ztestz")],
                         "storestress removed its data files")

        summary = self.summary()
        self.assertEqual((summary["command"], summary["verdict"], summary["exit_status"]), ("mix", "FAIL", 2))
        settings = summary["settings"]
        self.assertEqual(settings["mix"], {"minutes": 1, "burnin": 1, "memory": 1, "storage": 1,
                                           "graphics": 1 if graphics() else 0})
        self.assertEqual((settings["burnin"]["minutes"], settings["memory"]["seconds_per_test"],
                          settings["memory"]["kbytes"], settings["storage"]["patterns"]), (1, 5, 65536, 27))
        self.assertEqual("graphics" in settings, graphics())
        copies = summary["copies"]
        self.assertEqual([copy["label"] for copy in copies], self.labels())
        self.assertEqual({copy["stage"] for copy in copies}, {"mix"})
        self.assertEqual([copy["load"] for copy in copies], self.loads())
        self.assertEqual([copy["sound"] for copy in copies], [load != "memory" for load in self.loads()])
        # All started together: the last within seconds of the first, not after its end.
        self.assertLess(max(copy["started_at_seconds"] for copy in copies), 30)
        ended = {copy["load"]: copy["ended_at_seconds"] for copy in copies}
        # Killed after its first test; the others held to the length, stopped there together: the load
        # lasts the minute asked and the stop's grace, on any machine.
        self.assertLess(ended["memory"], min(ended["burnin"], 45))
        load = summary["phases"]["load"]
        self.assertGreaterEqual(load["to_seconds"] - load["from_seconds"], 60)
        self.assertLessEqual(load["to_seconds"] - load["from_seconds"], 60 + STOP_GRACE + 1)
        for copy in copies:
            if copy["load"] != "memory":
                self.assertGreaterEqual(copy["ended_at_seconds"], load["from_seconds"] + 60, copy["label"])
                self.assertEqual((copy["problems"], copy["passes_expected"]), ([], None), copy["label"])
                self.assertNotIn(copy["label"] + " ended early", out)
        self.assertIn(re.search(early, out).group(0).strip(), summary["notes"])
        self.assertEqual(set(summary["cooling"]["speed_held"]), {"mix-" + load for load in self.loads()})

        rows = self.samples()
        header = rows[0]
        columns = [header.index(name) for name in ("emberfloat2 L1 MFLOPS", "intstress L1 MB/s", "storestress L1 MB/s")]
        loaded = [row for row in rows[1:] if row[header.index("stage")] == "mix"]
        self.assertGreater(len(loaded), len(rows) // 2)
        for column in columns:
            self.assertTrue(any(row[column] for row in loaded), header[column])
        svg = self.assert_report_renders()
        for load in self.loads():
            self.assertIn(">mix-%s: 1 cop" % load, svg)


class MixStopped(MixSession):
    """Ctrl-C once every copy runs: each stopped, the verdict and files written."""

    def test_ctrl_c_stops_every_load(self):
        session = self.start_mix()
        started = "results/Vistamark.txt" if graphics() else "results/IOlog1.txt"
        self.wait_for_text(started, " Test  1 " if graphics() else "Total", timeout=180)
        out, err = base.stopped_by(self, session, signal.SIGINT)
        self.assertEqual(session.returncode, 130, out + err)
        self.assertRegex(out, r"\n Verdict: INTERRUPTED: by Ctrl-C at \d:\d\d into the load \(\d\d:\d\d:\d\d UTC\) in stage mix"
                              r" \(1 of 1\); ")
        self.assertNotIn("ended early", out)
        self.assertEqual(base.left_running(self.results()), [], "every child is gone")
        summary = self.summary()
        self.assertEqual((summary["verdict"], summary["complete"]), ("INTERRUPTED", False))
        self.assertEqual([copy["label"] for copy in summary["copies"]], self.labels())
        for copy in summary["copies"]:
            self.assertTrue(copy["problems"][0].startswith("was stopped by the interruption"), copy)
        for name in ("log1.txt", "logInt1.txt", "IOlog1.txt", "Thermwatch.txt", "samples.csv"):
            self.assertTrue(self.read(name).endswith("\n"), name)
        self.assertIn("INTERRUPTED (incomplete", self.assert_report_renders())


if __name__ == "__main__":
    main()
