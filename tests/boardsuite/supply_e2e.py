"""boardsuite end to end: the sampler's supply and power questions on a scripted Raspberry
Pi whose firmware tool answers some calls badly, late or not at all, call by call."""
import os
import re
import shutil
import signal
import time

from boardsuite_e2e import ScriptedBoard
from power_e2e import SENSORS
from suite_e2e import main, options

MEMORY = ["memory", "--copies", "1", "--seconds", "1"]
# 5.08 V at rest, 4.50 V from the tool's 4 s on: well within the twelve seconds' load.
FALLING = "0 50.0 1500 0x0 5.08000000\n4 50.0 1500 0x0 4.50000000\n"
STEADY = "0 50.0 1500 0x0 5.08000000\n"


class CalledBoard(ScriptedBoard):
    """A Pi 5 (or 4) whose tool answers each call as its "answers" file says, and logs it."""

    def board(self, name, profile):
        env = super().board(name, profile)
        tools = os.path.join(self.folder, name + "-tools")
        os.rename(os.path.join(tools, "vcgencmd"), os.path.join(tools, "scripted-vcgencmd"))
        shutil.copy(os.path.join(options()["fixtures"], "hostile-vcgencmd"), os.path.join(tools, "vcgencmd"))
        shutil.copy(os.path.join(SENSORS, "firmware", "scripted-vcgencmd"), os.path.join(tools, "board-vcgencmd"))
        with open(os.path.join(tools, "answers"), "w") as handle:
            handle.write(self.answers[name])
        env.update(HOSTILE_ANSWER="calls", SCRIPTED_BOARD=os.path.join(SENSORS, "firmware", self.pis[name]),
                   SUITE_SYSFS_ROOT=os.path.join(SENSORS, "sysfs", "pi5"))
        return env

    def start_called(self, name, profile, answers, *args, pi="pi5"):
        self.answers = getattr(self, "answers", {})
        self.pis = getattr(self, "pis", {})
        self.answers[name], self.pis[name] = answers, pi
        return self.start_on(name, profile, *args)

    def calls(self, name, query):
        """The tool's clock at each call of the question."""
        with open(os.path.join(self.folder, name + "-tools", "calls.log")) as handle:
            return [float(line.split()[2]) for line in handle if line.split()[0] == query]

    def ended(self, sessions):
        said = {}
        for name, session in sessions.items():
            out, err = session.communicate(timeout=300)
            said[name] = (session.returncode, out, err)
        return said


class SupplyAnswers(CalledBoard):
    def test_one_bad_answer_is_one_missing_reading(self):
        tool = lambda name: os.path.join(self.folder, name + "-tools", "vcgencmd")
        limit = ["--min-input-volts", "4.8"]
        sessions = {
            # The third rails answer garbled, or late past the limit: the input is asked on.
            "garbled": self.start_called("garbled", FALLING, "pmic_read_adc 3 garbled\n", *(MEMORY + limit)),
            "late": self.start_called("late", FALLING, "pmic_read_adc 3 hang\n",
                                      *(MEMORY + limit + ["--tool-time-limit", "5"])),
            # Four in a row without a reading, the input sound: a PASS that says what it missed.
            "holed": self.start_called("holed", STEADY, "pmic_read_adc 3 garbled\npmic_read_adc 4 garbled\n"
                                       "pmic_read_adc 5 garbled\npmic_read_adc 6 garbled\n", *(MEMORY + limit)),
            # Never a sound answer: the line not understood is quoted, not the sound first one.
            "damaged": self.start_called("damaged", STEADY, "pmic_read_adc 1+ damaged\n", *(MEMORY + limit)),
            # The rails without the input, the input's own question refused: said and asked once.
            "no-input": self.start_called("no-input", STEADY, "pmic_read_adc 1+ no-input\n"
                                          "pmic_read_adc_EXT5V_V 1+ refuse\n", *MEMORY),
        }
        said = self.ended(sessions)
        for name in ("garbled", "late"):
            with self.subTest(name):
                status, out, err = said[name]
                self.assertEqual(status, 1, out + err)
                self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: --min-input-volts 4\.80 V: the input was below "
                                                       r"4\.80 V for \d:\d\d of the load, from \d:\d\d \(\d\d:\d\d:\d\d "
                                                       r"UTC\); lowest 4\.50 V at \d:\d\d \(\d\d:\d\d:\d\d UTC\)")
                self.assertEqual(len(re.findall(r"(?m)^ Not measured at \d:\d\d: input volts, core volts, the board's "
                                                r"power \(no sound pmic_read_adc answer\); asked again at each "
                                                r"interval$", out)), 1, out)
                self.assertNotIn("gave no", out + err)
                self.assertGreaterEqual(len(self.calls(name, "pmic_read_adc")), 4)

        status, out, err = said["holed"]
        self.assertEqual(status, 0, out + err)
        # Beside the throttling's unknown time, where a loaded machine left some.
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: PASS: (\d:\d\d of the load's throttling not measured; )?"
                                               r"\d:\d\d of the load's input volts not measured$")
        self.assertEqual(self.summary_of("holed")["power"]["input_volts_min"], 5.08)

        status, out, err = said["damaged"]
        self.assertEqual(status, 1, out + err)
        self.assertEqual(out.splitlines()[-1],
                         ' Verdict: FAIL: --min-input-volts: the input volts could not be read during the load: the '
                         'firmware tool %s said "over-current!", outside the answer\'s layout' % tool("damaged"))

        status, out, err = said["no-input"]
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out.count(" Not measured: input volts"), 1, out)
        self.assertIn(" Not measured: input volts (the firmware tool answers no pmic_read_adc EXT5V_V)\n", out)
        self.assertEqual(len(self.calls("no-input", "pmic_read_adc_EXT5V_V")), 1)
        power = self.summary_of("no-input")["power"]
        self.assertIsNone(power["input_volts_min"])
        self.assertIsNotNone(power["watts_median"])


class SamplerTiming(CalledBoard):
    def test_slow_hanging_and_lingering_answers_cost_the_flags_nothing(self):
        sessions = {
            # Inside the limit, but three intervals long.
            "slow": self.start_called("slow", STEADY, "pmic_read_adc 1+ slow:3\n", *MEMORY),
            # Past the limit from the first: the power questions end, the flags go on.
            "hang": self.start_called("hang", STEADY, "pmic_read_adc 1+ hang\n", *(MEMORY + ["--tool-time-limit", "3"])),
            # Each of the front-end's answers whole, then the tool runs on with its output closed
            # (for ten minutes): a limit far inside that, and far past an emulated answer's time.
            "linger": self.start_called("linger", STEADY, "get_throttled 1+ linger\npmic_read_adc 1+ linger\n",
                                        *(MEMORY + ["--tool-time-limit", "60"])),
        }
        said = self.ended(sessions)
        status, out, err = said["slow"]
        self.assertEqual(status, 0, out + err)
        # The slow question named, once; no gap laid on the session.
        self.assertEqual(len(re.findall(r"(?m)^ The firmware tool took \d+\.\d seconds to answer pmic_read_adc: the "
                                        r"supply and power are read less often than every interval$", out)), 1, out)
        self.assertNotIn("held up", out)
        flags, rails = self.calls("slow", "get_throttled"), self.calls("slow", "pmic_read_adc")
        self.assertGreaterEqual(len(flags), 2 * len(rails), (flags, rails))
        self.assertIsNotNone(self.summary_of("slow")["power"]["input_volts_min"])

        status, out, err = said["hang"]
        self.assertEqual(status, 0, out + err)
        notes = [line for line in out.splitlines() if line.startswith(" Not measured")]
        self.assertEqual(notes, [" Not measured: input volts, core volts, the board's power (the firmware tool gave no "
                                 "pmic_read_adc answer within 3 seconds)"], out)
        self.assertNotIn("held up", out)
        self.assertEqual(len(self.calls("hang", "pmic_read_adc")), 1)
        self.assertTrue(self.summary_of("hang")["throttling"]["available"])

        status, out, err = said["linger"]
        self.assertEqual(status, 0, out + err)
        self.assertNotIn("gave no", out + err)
        self.assertNotIn("Not measured", out)
        summary = self.summary_of("linger")
        self.assertTrue(summary["throttling"]["available"])
        self.assertEqual(summary["power"]["input_volts_min"], 5.08)

    def test_held_up_front_end_skips_the_questions_whose_time_passed(self):
        session = self.start_called("held", STEADY, "", *MEMORY, "--status-every", "1h")
        self.wait_for_text(os.path.join("held", "logInt1.txt"), " Tests\n", timeout=180)
        time.sleep(1)
        session.send_signal(signal.SIGSTOP)
        time.sleep(6)
        session.send_signal(signal.SIGCONT)
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        # On a fixed schedule, each question due an interval after the one before or later:
        # of any three calls the third comes more than an interval after the first (half
        # of one, give or take the tool's own start), however long the front-end was
        # stopped. Asked back to back, the ones whose time passed come together.
        for query in ("get_throttled", "pmic_read_adc"):
            times = self.calls("held", query)
            self.assertGreaterEqual(min(b - a for a, b in zip(times, times[2:])), 0.5, (query, times))

    def test_stop_and_silence_at_a_power_question(self):
        sessions = {
            # Ctrl-C while the rails' question is waited on (the tool given all the time there is).
            "stopped": self.start_called("stopped", STEADY, "pmic_read_adc 1+ hang\n", *MEMORY),
            # A Pi 4 that refuses the rails, then falls silent at the core's question.
            "core": self.start_called("core", STEADY, "measure_volts_core 1+ hang\n",
                                      *(MEMORY + ["--tool-time-limit", "3"]), pi="pi4"),
        }
        self.wait_for_text(os.path.join("stopped-tools", "calls.log"), "pmic_read_adc 1 ", timeout=180)
        self.wait_for_text(os.path.join("stopped", "logInt1.txt"), " Tests\n", timeout=180)
        sessions["stopped"].send_signal(signal.SIGINT)
        said = self.ended(sessions)

        status, out, err = said["stopped"]
        self.assertEqual(status, 130, out + err)
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: INTERRUPTED: by Ctrl-C at "), out)
        # The stop is no silence of the tool's.
        self.assertNotIn("Not measured", out)
        self.assertNotIn("gave no", out + err)

        status, out, err = said["core"]
        self.assertEqual(status, 0, out + err)
        notes = [line for line in out.splitlines() if line.startswith(" Not measured")]
        self.assertEqual(notes, [" Not measured: input volts, the board's power (the firmware tool answers no "
                                 "pmic_read_adc)",
                                 " Not measured: core volts (the firmware tool gave no measure_volts core answer "
                                 "within 3 seconds)"], out)
        self.assertEqual(len(self.calls("core", "measure_volts_core")), 1)


if __name__ == "__main__":
    main()
