"""boardsuite end to end: sessions on a board whose firmware tool answers badly or late."""
import csv
import os
import re
import shutil

from boardsuite_e2e import ScriptedBoard, boardsuite, launcher_args, process_running
from suite_e2e import main, options

MEMORY = ["memory", "--copies", "1", "--seconds", "1"]
NO_ANSWER = re.compile(r"^Thermwatch: the firmware tool \S+ gave no answer within 5 seconds: "
                       r"not measured from here on$", re.M)


class HostileBoard(ScriptedBoard):
    def board(self, name, profile):
        env = super().board(name, profile)
        tools = os.path.join(self.folder, name + "-tools")
        os.rename(os.path.join(tools, "vcgencmd"), os.path.join(tools, "scripted-vcgencmd"))
        shutil.copy(os.path.join(options()["fixtures"], "hostile-vcgencmd"), os.path.join(tools, "vcgencmd"))
        env.update(self.hostile.get(name, {}))
        return env

    def start_on(self, name, profile, *args, hostile=None, **popen):
        self.hostile = getattr(self, "hostile", {})
        self.hostile[name] = hostile or {}
        return super().start_on(name, profile, *args, **popen)

    def monitor_lines(self, name):
        with open(os.path.join(self.folder, name, "Thermwatch.txt"), encoding="latin-1") as handle:
            return [line for line in handle.read().split("\n") if "ARM MHz" in line]


class HostileAnswers(HostileBoard):
    def test_nul_blob_and_absurd_readings_leave_the_samples(self):
        prom = os.path.join(self.folder, "absurd.prom")
        sessions = {
            "nul": self.start_on("nul", "0 50.0 1500 0x0\n", *MEMORY, hostile={"HOSTILE_ANSWER": "nul"}),
            "blob": self.start_on("blob", "0 50.0 1500 0x0\n", *MEMORY, hostile={"HOSTILE_ANSWER": "blob"}),
            # The one sound reading lasts four seconds, so that a loaded machine's late samples still see it.
            "absurd": self.start_on("absurd", "0 nan 1500 0x0\n2 1e308 1500 0x0\n4 47.0 1500 0x0\n8 inf 1500 0x0\n"
                                    "10 -inf 1500 0x0\n", *(MEMORY + ["--prometheus", prom])),
        }
        said = {}
        for name, session in sessions.items():
            out, err = session.communicate(timeout=300)
            said[name] = out + err
            self.assertEqual(session.returncode, 0, out + err)
            self.assertNotIn("gave no", err, name)
        for name, celsius in (("nul", "45.0"), ("blob", ""), ("absurd", None)):
            with self.subTest(name):
                rows = self.samples_of(name)
                self.assertGreaterEqual(len(rows), 3, rows)
                for row in rows:
                    self.assertEqual(row["arm_mhz"], "1500", row)
                    if celsius is not None:
                        self.assertEqual(row["temperature_c"], celsius, row)
                    else:
                        self.assertIn(row["temperature_c"], ("", "47.0"), row)
                # One sample a line in the monitor's file, whatever the tool said.
                lines = self.monitor_lines(name)
                self.assertGreaterEqual(len(lines), len(rows))
                self.assertTrue(all(len(line) < 200 and "\0" not in line for line in lines), lines)
                summary = self.summary_of(name)
                self.assertTrue(summary["throttling"]["available"], name)
        self.assertEqual(self.summary_of("nul")["cooling"]["peak_c"], 45.0)
        self.assertEqual(self.summary_of("absurd")["temperature_c"]["peak"], 47.0)
        for text in (said["absurd"], open(prom).read(), open(os.path.join(self.folder, "absurd", "samples.csv")).read()):
            self.assertIsNone(re.search(r"\b(nan|inf)\b|e\+?308", text, re.I), text)
        # The helper the tool forked, holding its answer open, ended with it.
        with open(os.path.join(self.folder, "nul-tools", "held")) as handle:
            held = [int(pid) for pid in handle.read().split()]
        self.assertTrue(held)
        self.assertEqual([pid for pid in held if process_running(pid)], [])


class LateMonitor(HostileBoard):
    def test_samples_and_the_limit_on_the_sessions_clock(self):
        slow = self.start_on("slow-first", "0 50.0 1500 0x0\n", *MEMORY,
                             hostile={"HOSTILE_ANSWER": "late", "LATE_SECONDS": "10"})
        limit = self.start_on("late-limit", "0 50.0 1500 0x0\n6 90.0 1500 0x0\n", "memory", "--copies", "1",
                              "--seconds", "5", "--max-temp", "80",
                              hostile={"HOSTILE_ANSWER": "late", "LATE_SECONDS": "3"})

        out, err = slow.communicate(timeout=300)
        self.assertEqual(slow.returncode, 0, out + err)
        # The monitor's own word for what it lost, said once.
        self.assertEqual(len(NO_ANSWER.findall(out + err)), 1, out + err)
        rows = self.samples_of("slow-first")
        self.assertGreaterEqual(len(rows), 3, rows)
        # Its first sample waited the tool's whole time limit out: the next comes no
        # sooner on the session's clock (the monitor's clock started with that first one).
        self.assertGreaterEqual(float(rows[1]["seconds"]) - float(rows[0]["seconds"]), 4.9, rows)

        out, err = limit.communicate(timeout=300)
        self.assertEqual(limit.returncode, 1, out + err)
        summary = self.summary_of("late-limit")
        reached = summary["limit"]["reached_at_seconds"]
        # The profile's clock starts at the tool's first question, at the session's start
        # (give or take the front-end's first questions): 90 C from its 6 s on, though the
        # monitor's first sample came 3 s late.
        self.assertGreaterEqual(reached, 6 - 1.5, summary["limit"])
        hot = [row for row in self.samples_of("late-limit") if row["temperature_c"] == "90.0"]
        self.assertAlmostEqual(float(hot[0]["seconds"]), reached, delta=0.05)

    def test_front_ends_own_limit_for_the_throttling_question(self):
        # The front-end's limit is the one it is given: a first answer later than that is
        # none, however quick the machine (the answer comes no sooner than its sleep).
        session = self.start_on("flags-late", "0 50.0 1500 0x0\n", *(MEMORY + ["--tool-time-limit", "1"]),
                                hostile={"HOSTILE_ANSWER": "late-flags", "LATE_SECONDS": "3"})
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertRegex(err, r"(?m)^boardsuite: the firmware tool \S+ gave no get_throttled answer within 1 seconds: "
                              r"throttling not measured$")
        self.assertFalse(self.summary_of("flags-late")["throttling"]["available"])


if __name__ == "__main__":
    main()
