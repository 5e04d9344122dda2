"""boardsuite end to end: the supply, the board's power, the core's volts and the fans, on
a scripted Raspberry Pi 5 and Pi 4 and on a PC's sensors with the suite's stand-in."""
import fcntl
import json
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time

from boardsuite_e2e import (DEBIAN_PYTHON, PATIENT_TOOL, ScriptedBoard, boardsuite, command_line, launcher_args,
                            processes_in, stopped_by)
from liveout_e2e import read_terminal
from suite_e2e import main, options

SENSORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sensors", "fixtures")
MEMORY = ["memory", "--copies", "1", "--seconds", "1"]
POWER_METRICS = {"boardsuite_input_volts", "boardsuite_power_watts", "boardsuite_core_volts", "boardsuite_fan_rpm"}


def rails_watts(board):
    """The fixture's rails summed as the chip's figure is: each _A line times its _V line."""
    amps, volts = {}, {}
    with open(os.path.join(SENSORS, "firmware", board, "pmic_read_adc.txt")) as handle:
        for line in handle:
            name, value = re.match(r"\s*(\S+)_[AV] \w+\(\d+\)=([\d.]+)[AV]$", line).groups()[0], \
                float(re.search(r"=([\d.]+)", line).group(1))
            (amps if " current(" in line else volts)[name] = value
    return sum(amps[name] * volts[name] for name in amps if name in volts)


def measured_rows(test, rows, column):
    """The rows with a power reading (column filled): most of them. A row has none where the
    sampler's reading came more than two intervals from it, as a loaded machine's late
    answers may leave a few seconds."""
    measured = [row for row in rows if row[column]]
    test.assertGreaterEqual(len(measured), max(3, len(rows) // 2), rows)
    return measured


class PowerSession(ScriptedBoard):
    def start_reader(self, metrics):
        self.reader_stop = os.path.join(self.folder, "reader-stop")
        return subprocess.Popen([DEBIAN_PYTHON, os.path.join(os.path.dirname(__file__), "prometheus_reader.py"),
                                 metrics, self.reader_stop], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def views(self, reader):
        open(self.reader_stop, "w").close()
        read, complaints = reader.communicate(timeout=60)
        self.assertEqual(reader.returncode, 0, complaints)
        found = json.loads(read)
        self.assertEqual(found["failures"], [])
        return found["seen"]

    def run_session(self, name, start, metrics):
        reader = self.start_reader(metrics)
        try:
            session = start()
            out, err = session.communicate(timeout=300)
        finally:
            views = self.views(reader)
        return session.returncode, out, err, views

    def block_line(self, out, word):
        lines = [line for line in out.splitlines() if line.startswith(" %s:" % word)]
        self.assertEqual(len(lines), 1, out)
        return lines[0]


class PiBoard(PowerSession):
    """The scripted board's other questions answered by a Pi's firmware tool, and its sensors."""

    def board(self, name, profile):
        env = super().board(name, profile)
        tools = os.path.join(self.folder, name + "-tools")
        shutil.copy(os.path.join(SENSORS, "firmware", "scripted-vcgencmd"), os.path.join(tools, "board-vcgencmd"))
        env.update(SCRIPTED_BOARD=os.path.join(SENSORS, "firmware", self.pi),
                   SUITE_SYSFS_ROOT=os.path.join(SENSORS, "sysfs", "pi5"))
        return env


# At rest 5.08 V; sagging to 4.86 V from 7 s to 11 s on the tool's clock, within the load,
# as the board draws 9.4 W: long enough that a loaded machine's late samples still see it.
SAGGING = ("0 50.0 1500 0x0 5.08000000\n7 56.0 1500 0x0 4.86000000 9.4\n11 56.0 1500 0x0 5.02000000\n")


class PowerPi5(PiBoard):
    pi = "pi5"

    def test_rails_input_fan_and_a_sag_below_the_limit(self):
        metrics = os.path.join(self.folder, "pi5.prom")
        stream = os.path.join(self.folder, "pi5.jsonl")
        status, out, err, views = self.run_session("pi5", lambda: self.start_on(
            "pi5", SAGGING, *MEMORY, "--idle", "3s", "--min-input-volts", "4.9", "--status-every", "1s",
            "--prometheus", metrics, "--samples-jsonl", stream), metrics)
        self.assertEqual(status, 1, out + err)
        summary = self.summary_of("pi5")
        power = summary["power"]
        load = summary["phases"]["load"]
        # The load went on to its end: the whole record is kept.
        self.assertEqual(summary["copies"][0]["passes"], 12)
        self.assertTrue(summary["copies"][0]["sound"])
        self.assertEqual(power["source"], "power-management chip's rails")
        self.assertEqual((power["input_volts_idle"], power["input_volts_min"]), (5.08, 4.86))
        low_at = power["input_volts_min_at_seconds"]
        self.assertTrue(load["from_seconds"] <= low_at <= load["to_seconds"], (low_at, load))
        watts = rails_watts("pi5")
        # Each reading to the decimals it was read with: no arithmetic's noise past them.
        self.assertEqual(power["watts_median"], round(watts, 2))
        self.assertEqual(power["watts_peak"], 9.4)
        self.assertEqual(power["watts_peak_at_seconds"], low_at)
        # The core's rail from the same answer: no measure_volts question of its own.
        self.assertEqual((power["core_volts_min"], power["core_volts_max"]), (0.8801, 0.8801))
        self.assertEqual(power["min_input_volts"], 4.9)
        self.assertEqual(power["fans"], [{"name": "pwmfan fan1", "rpm_median": 3010.0, "rpm_peak": 3010.0}])

        # How long below the limit, from when, and how far from rest.
        self.assertEqual(power["input_volts_sag"], 0.22)
        below, below_from = power["seconds_below_min_input_volts"], power["below_min_input_volts_from_seconds"]
        self.assertTrue(load["from_seconds"] <= below_from <= low_at, (below_from, low_at))
        self.assertTrue(0 < below <= load["to_seconds"] - below_from, (below, load))
        clock = lambda seconds: "%d:%02d" % divmod(int(seconds + 0.5), 60)
        # Every moment told from the load's start.
        minute = clock(low_at - load["from_seconds"])
        from_minute = clock(below_from - load["from_seconds"])
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: --min-input-volts 4\.90 V: the input was below 4\.90 V "
                                               r"for %s of the load, from %s \(\d\d:\d\d:\d\d UTC\); lowest 4\.86 V at "
                                               r"%s \(\d\d:\d\d:\d\d UTC\), 0\.22 V below its 5\.08 V at rest \(times from "
                                               r"the load's start\)$" % (clock(below), from_minute, minute))
        self.assertEqual(self.block_line(out, "Supply"),
                         " Supply: 5.08 V at rest, lowest 4.86 V at %s into the load, a sag of 0.22 V; "
                         "below 4.90 V for %s of the load, from %s into it; board power 9.4 W peak, %.1f W "
                         "median (power-management chip's rails)" % (minute, clock(below), from_minute, watts))
        self.assertIn(" Sensors: temperature from the firmware's measure_temp; fans: pwmfan fan1\n", out)
        # The board named by the device tree beside its sensors, its clock the firmware's.
        self.assertIn("\n boardsuite memory on Raspberry Pi 5 Model B Rev 1.0, started ", out)
        self.assertIn("\n ARM clock: ", out)
        self.assertEqual((summary["board"]["model"], summary["board"]["device_tree"]),
                         ("Raspberry Pi 5 Model B Rev 1.0", True))
        self.assertRegex(out, r"\n memory \(1 of 1\)  .*  ok  5\.08 V %.1f W 3010 rpm" % watts)
        self.assertNotIn("Not measured", out + err)

        rows = self.samples_of("pi5")
        self.assertEqual(list(rows[0])[7:12], ["input_volts", "power_watts", "core_volts", "kernel_lines",
                                               "fan_rpm:pwmfan fan1"])
        measured = measured_rows(self, rows, "input_volts")
        for row in measured:
            self.assertIn(row["input_volts"], ("5.080", "4.860", "5.020"), row)
            self.assertIn(row["power_watts"], ("%.2f" % watts, "9.40"), row)
            self.assertEqual((row["core_volts"], row["fan_rpm:pwmfan fan1"]), ("0.8801", "3010"), row)
        self.assertIn("4.860", [row["input_volts"] for row in measured if row["phase"] == "load"])
        with open(stream, encoding="utf-8") as handle:
            # The machine's own kernel may say something meanwhile: its lines are not samples.
            lines = [line for line in map(json.loads, handle) if "kernel" not in line]
        self.assertEqual(len(lines), len(rows))
        for line, row in zip(lines, rows):
            if row in measured:
                self.assertEqual((line["input_volts"], line["core_volts"], line["fan_rpm"]),
                                 (float(row["input_volts"]), 0.8801, {"pwmfan fan1": 3010.0}), (line, row))

        # While it ran the metrics had the readings; its end leaves none as the board's state now.
        running = [view for view in views[:-1] if POWER_METRICS <= set(view["names"])]
        self.assertTrue(running, views)
        self.assertIn({"fan": "pwmfan fan1"}, running[-1]["labels"])
        self.assertEqual(POWER_METRICS & set(views[-1]["names"]), set())


    def test_the_metrics_carry_a_row_of_samples_csv(self):
        # A temperature and a power of their own at every second: a pairing of one moment's
        # sample with another's reading is seen.
        profile = "".join("%d %.1f 1500 0x0 5.08000000 %.3f\n" % (second, 50 + second / 2, 6 + second * 0.137)
                          for second in range(40))
        metrics = os.path.join(self.folder, "rows.prom")
        status, out, err, views = self.run_session("rows", lambda: self.start_on(
            "rows", profile, "memory", "--copies", "1", "--seconds", "6", "--interval", "1", "--status-every", "1s",
            "--prometheus", metrics), metrics)
        self.assertEqual(status, 0, out + err)
        rows = {(row["temperature_c"], row["power_watts"]) for row in self.samples_of("rows")}
        written = []
        for view in views[:-1]:
            values = {name: value for name, _, value in view["values"]}
            if "boardsuite_power_watts" in values and "boardsuite_temperature_celsius" in values:
                written.append(("%.1f" % values["boardsuite_temperature_celsius"],
                                "%.2f" % values["boardsuite_power_watts"]))
                self.assertEqual(values["boardsuite_power_watts"], round(values["boardsuite_power_watts"], 2))
        self.assertGreaterEqual(len(written), 3, views)
        self.assertEqual([pair for pair in written if pair not in rows], [], sorted(rows))

    def test_a_low_input_does_not_hide_a_copy_that_died(self):
        session = self.start_on("died", "0 50.0 1500 0x0 4.50000000\n", "memory", "--copies", "2", "--seconds", "1",
                                "--min-input-volts", "4.8")
        self.wait_for_text("died/logInt2.txt", "Result OK", timeout=180)
        victims = [pid for pid in processes_in(os.path.join(self.folder, "died")) if b"\0L\x002\0" in command_line(pid)]
        self.assertEqual(len(victims), 1, victims)
        os.kill(int(victims[0]), signal.SIGKILL)
        out, err = session.communicate(timeout=300)
        # Both causes, and the status of a run that could not be made.
        self.assertEqual(session.returncode, 2, out + err)
        verdict = out.splitlines()[-1]
        self.assertTrue(verdict.startswith(" Verdict: FAIL: a program did not run to its end; --min-input-volts 4.80 V: "
                                           "the input was below 4.80 V for "), verdict)
        summary = self.summary_of("died")
        self.assertEqual(summary["exit_status"], 2)
        self.assertEqual(len(summary["verdict_reasons"]), 2, summary["verdict_reasons"])


    def test_a_stop_after_the_limit_is_said_beside_it(self):
        # Ctrl-C once the input was read below the limit in the load: FAIL, with the stop and
        # its moment beside the supply's words, so that the copies' short counts are explained.
        stream = os.path.join(self.folder, "cut.jsonl")
        session = self.start_on("cut", "0 50.0 1500 0x0 4.50000000\n", "memory", "--copies", "1", "--seconds", "2",
                                "--min-input-volts", "4.8", "--samples-jsonl", stream)
        self.wait_for_text("cut/logInt1.txt", "Result OK", timeout=180)
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline:
            with open(stream, encoding="utf-8") as handle:
                if any(json.loads(line).get("phase") == "load" and json.loads(line).get("input_volts") == 4.5
                       for line in handle if line.endswith("\n")):
                    break
            time.sleep(0.1)
        out, err = stopped_by(self, session, signal.SIGINT)
        self.assertEqual(session.returncode, 1, out + err)
        verdict = out.splitlines()[-1]
        self.assertRegex(verdict, r"^ Verdict: FAIL: --min-input-volts 4\.80 V: the input was below 4\.80 V for \d:\d\d "
                                  r"of the load, from .*; stopped by Ctrl-C at \d:\d\d into the load \(\d\d:\d\d:\d\d UTC\) in "
                                  r"stage memory \(1 of 1\): the files are partial$")
        summary = self.summary_of("cut")
        self.assertEqual((summary["verdict"], summary["exit_status"], summary["complete"]), ("FAIL", 1, False))
        self.assertEqual(summary["verdict_reasons"][-1], verdict.split("; ")[-1])
        self.assertGreater(summary["power"]["seconds_below_min_input_volts"], 0)


# Under-voltage and throttled the whole session, the input down to 4.62 V.
DIPPED = "0 56.0 1500 0x50005 4.62000000 9.4\n"
# The status line's parts, each whole where it is shown at all.
WHOLE_PARTS = (r" (idle|cool-down|memory)( \(1 of 1\))?(  \d+:\d\d elapsed)?  \d+:\d\d left  \d+\.\d C  \d+ MHz"
               r"(  (ok|[a-z -]+(, [a-z -]+)*))?(  \d\.\d\d V \d+\.\d W( \d+ rpm)?)?(  \d+( MB/s)?)?")


class StatusNarrow(PiBoard):
    """A supply check's status line on a terminal of 80 columns, in a dip."""
    pi = "pi5"

    def test_eighty_columns_keep_the_supply_and_cut_no_word(self):
        main_end, terminal = pty.openpty()
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        shown = []
        reader = threading.Thread(target=read_terminal, args=(main_end, shown), daemon=True)
        session = self.start_on("narrow", DIPPED, *MEMORY, stdout=terminal)
        os.close(terminal)
        reader.start()
        out, err = session.communicate(timeout=300)
        reader.join(timeout=60)
        screen = b"".join(shown).decode()
        self.assertIn(session.returncode, (0, 1), screen + err)
        updates = [update.split("\r", 1)[0].split("\n", 1)[0] for update in screen.split("\r\x1b[K")[1:]]
        lines = [update for update in updates if update.startswith(" memory")]
        self.assertGreaterEqual(len(lines), 3, screen)
        for line in lines:
            self.assertLess(len(line), 80, line)
            self.assertRegex(line, "^" + WHOLE_PARTS + "$")
        dipped = [line for line in lines if "  under-voltage, throttled" in line]
        self.assertTrue(dipped, screen)
        for line in dipped:
            self.assertIn("  4.62 V 9.4 W", line)


class PowerPi4(PiBoard):
    pi = "pi4"

    def test_core_volts_alone_and_a_limit_that_cannot_look(self):
        metrics = os.path.join(self.folder, "pi4.prom")
        status, out, err, views = self.run_session("pi4", lambda: self.start_on(
            "pi4", "0 50.0 1500 0x0\n", *MEMORY, "--min-input-volts", "4.75", "--status-every", "1s",
            "--prometheus", metrics), metrics)
        self.assertEqual(status, 1, out + err)
        tool = os.path.join(self.folder, "pi4-tools", "vcgencmd")
        self.assertEqual(out.splitlines()[-1],
                         ' Verdict: FAIL: --min-input-volts: the input volts could not be read during the load: the '
                         'firmware tool %s said \'error=2 error_msg="Command not registered"\' (status 2)' % tool)
        # Said once, when first seen; the question is not asked again.
        self.assertEqual(out.count(" Not measured: input volts, the board's power (the firmware tool answers no "
                                   "pmic_read_adc)\n"), 1, out)
        self.assertEqual(self.block_line(out, "Supply"), " Supply: not measured")
        self.assertEqual(self.block_line(out, "Core volts"), " Core volts: 0.8600 to 0.8600 V")
        power = self.summary_of("pi4")["power"]
        self.assertEqual(power, {"source": None, "input_volts_idle": None, "input_volts_min": None,
                                 "input_volts_min_at_seconds": None, "watts_median": None, "watts_peak": None,
                                 "watts_peak_at_seconds": None, "core_volts_min": 0.86, "core_volts_max": 0.86,
                                 "min_input_volts": 4.75, "input_volts_sag": None,
                                 "seconds_below_min_input_volts": None, "below_min_input_volts_from_seconds": None,
                                 "fans": power["fans"]})
        rows = self.samples_of("pi4")
        self.assertTrue(rows)
        self.assertEqual({(row["input_volts"], row["power_watts"], row["core_volts"])
                          for row in measured_rows(self, rows, "core_volts")}, {("", "", "0.8600")})
        self.assertTrue(any("boardsuite_core_volts" in view["names"] for view in views), views)
        self.assertFalse(any({"boardsuite_input_volts", "boardsuite_power_watts"} & set(view["names"])
                             for view in views), views)


# Each figure at a moment of its own, on the tool's clock: the input's rest, the board's
# peak power at 4 s, the lowest input at 8 s at a lower power, an under-voltage seen
# before the session ("since boot" only) and the soft limit set now from 8 s to 11 s.
MOMENTS = ("0 50.0 1500 0x10000 5.08000000\n4 55.0 1500 0x10000 5.04000000 9.4\n"
           "8 58.0 1200 0x90008 4.86000000 6.2\n11 52.0 1500 0x90000 5.02000000\n")


class PowerMoments(PiBoard):
    """Pi 5s whose figures cannot stand in for one another: each figure at its own moment,
    a rails answer without the input, a core rail at 0 V, a rails answer of one pair."""

    def board(self, name, profile):
        self.pi = name
        return super().board(name, profile)

    def test_each_figure_at_its_own_moment_and_each_answer_shape(self):
        sessions = {name: self.start_on(name, profile, *MEMORY, "--idle", "3s", "--interval", "1")
                    for name, profile in (("pi5", MOMENTS), ("pi5-without-input", "0 50.0 1500 0x0\n"),
                                          ("pi5-core-at-0v", "0 50.0 1500 0x0\n"),
                                          ("pi5-one-rail", "0 50.0 1500 0x0\n"))}
        ended = {name: session.communicate(timeout=300) + (session.returncode,) for name, session in sessions.items()}
        for name, (out, err, status) in ended.items():
            self.assertEqual(status, 0, name + out + err)

        out = ended["pi5"][0]
        summary = self.summary_of("pi5")
        power = summary["power"]
        rows = self.samples_of("pi5")
        table = "".join("\n%(seconds)s %(input_volts)s %(power_watts)s %(throttled)s" % row for row in rows)
        self.assertEqual((power["input_volts_idle"], power["input_volts_min"]), (5.08, 4.86))
        self.assertEqual(power["watts_peak"], 9.4)
        # Four seconds apart on the tool's clock, the peak first.
        self.assertGreaterEqual(power["input_volts_min_at_seconds"] - power["watts_peak_at_seconds"], 2, table)
        # Each row's figures from one answer: the peak's input and the low's power.
        measured = measured_rows(self, rows, "input_volts")
        self.assertEqual({row["input_volts"] for row in measured if row["power_watts"] == "9.40"}, {"5.040"}, table)
        self.assertEqual({row["power_watts"] for row in measured if row["input_volts"] == "4.860"}, {"6.20"}, table)
        into = power["input_volts_min_at_seconds"] - summary["phases"]["load"]["from_seconds"]
        low_at = "%d:%02d" % divmod(int(into + 0.5), 60)
        self.assertRegex(self.block_line(out, "Supply"), r"^ Supply: 5\.08 V at rest, lowest 4\.86 V at %s into the "
                                                         r"load, a sag of 0\.22 V; board power 9\.4 W peak, "
                                                         % low_at)
        # The under-voltage was seen before the session, the soft limit during it.
        self.assertIn("\n Throttling at the end: now: none; since boot: under-voltage, soft temperature limit\n", out)
        falls = summary["throttling"]["clock_falls"]
        self.assertEqual([(fall["throttled"]["now"], fall["throttled"]["since_boot"]) for fall in falls],
                         [(["soft temperature limit"], ["under-voltage", "soft temperature limit"])], table)
        by_flag = summary["throttling"]["load_seconds_by_flag"]
        self.assertEqual(by_flag["under-voltage"], 0, by_flag)
        self.assertTrue(1 <= by_flag["soft temperature limit"] <= 3 + 2, by_flag)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: PASS-THROTTLED: throttled for 0:0\d of the load's 0:\d\d: "
                                               r"soft temperature limit 0:0\d; under-voltage seen \(since boot\): ")
        # The fan turned at one speed all along: drawn, not "not measured".
        self.assertEqual({row["fan_rpm:pwmfan fan1"] for row in measured_rows(self, rows, "fan_rpm:pwmfan fan1")},
                         {"3010"})
        with open(os.path.join(self.folder, "pi5", "report.svg"), encoding="utf-8") as handle:
            svg = handle.read()
        self.assertIn(">pwmfan fan1<", svg)
        self.assertNotIn("not measured", svg)

        # No EXT5V_V among the rails: the input asked by name, every interval.
        out, err, _ = ended["pi5-without-input"]
        power = self.summary_of("pi5-without-input")["power"]
        self.assertEqual((power["input_volts_idle"], power["input_volts_min"]), (5.11, 5.11))
        self.assertEqual(power["watts_median"], round(rails_watts("pi5"), 2))
        rows = self.samples_of("pi5-without-input")
        self.assertEqual({row["input_volts"] for row in measured_rows(self, rows, "power_watts")}, {"5.110"})
        self.assertNotIn("Not measured", out + err)

        # A core rail at 0 V and measure_volts core's 0 V: the core not measured, said once.
        out, err, _ = ended["pi5-core-at-0v"]
        power = self.summary_of("pi5-core-at-0v")["power"]
        self.assertEqual((power["core_volts_min"], power["core_volts_max"]), (None, None))
        self.assertEqual(power["input_volts_min"], 5.08)
        rows = self.samples_of("pi5-core-at-0v")
        self.assertEqual({row["core_volts"] for row in rows}, {""})
        self.assertEqual(out.count(" Not measured: core volts (the firmware tool answers no measure_volts core)\n"), 1,
                         out)
        self.assertNotIn(" Core volts:", out)

        # The core's rail the only pair: its volts times amps are the board's power.
        out, err, _ = ended["pi5-one-rail"]
        power = self.summary_of("pi5-one-rail")["power"]
        self.assertEqual(power["source"], "power-management chip's rails")
        self.assertEqual(power["watts_median"], 2.25)
        self.assertEqual((power["input_volts_min"], power["core_volts_min"]), (5.08, 0.9))
        rows = self.samples_of("pi5-one-rail")
        self.assertEqual({row["power_watts"] for row in measured_rows(self, rows, "power_watts")}, {"2.25"})
        self.assertNotIn("Not measured", out + err)


class PowerPc(PowerSession):
    """The stand-in on a PC's sensors: the CPU's own sensor before an ACPI zone that reads a
    constant, and RAPL's package counter, which a writer runs on at a steady power and
    wraps every few seconds."""

    WATTS = 12.5
    RANGE = 40000000  # microjoules: a wrap every 3.2 s

    def run_counter(self, zone, stop):
        began = time.monotonic()
        while not stop.is_set():
            count = int(self.WATTS * 1e6 * (time.monotonic() - began)) % self.RANGE
            with open(os.path.join(zone, "energy_uj.new"), "w") as handle:
                handle.write("%d\n" % count)
            os.rename(os.path.join(zone, "energy_uj.new"), os.path.join(zone, "energy_uj"))
            stop.wait(0.02)

    def rapl_tree(self):
        """A PC's sensor tree whose RAPL counter has counted once: its root and the zone."""
        root = os.path.join(self.folder, "sysfs")
        shutil.copytree(os.path.join(SENSORS, "sysfs", "pc-amd"), root, symlinks=True)
        zone = os.path.join(root, "class", "powercap", "intel-rapl:0")
        with open(os.path.join(zone, "max_energy_range_uj"), "w") as handle:
            handle.write("%d\n" % self.RANGE)
        self.run_counter_once(zone)
        return root, zone

    def test_package_power_across_wraps_and_the_cpus_own_sensor(self):
        root, zone = self.rapl_tree()
        stop = threading.Event()
        writer = threading.Thread(target=self.run_counter, args=(zone, stop))
        writer.start()
        metrics = os.path.join(self.folder, "pc.prom")
        out_folder = os.path.join(self.folder, "pc")
        env = dict(os.environ, SUITE_SYSFS_ROOT=root)
        try:
            status, out, err, views = self.run_session("pc", lambda: subprocess.Popen(
                # The stand-in runs under the emulator in a cross build: on a loaded machine its
                # answer may come later than a board's tool is given.
                self.command(boardsuite(), MEMORY + ["--status-every", "1s", "--prometheus", metrics, "--out", out_folder]
                             + launcher_args() + PATIENT_TOOL),
                cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                env=env), metrics)
        finally:
            stop.set()
            writer.join()
        self.assertEqual(status, 0, out + err)
        self.assertIn(" Sensors: temperature from k10temp Tctl; fans: nct6798 fan1, nct6798 CHA_FAN1\n", out)
        self.assertIn(" The board's power: RAPL package\n", out)
        summary = self.summary_of("pc")
        # Tctl's 45.875 C, not the ACPI zone's constant 16.8 C.
        self.assertEqual(summary["temperature_c"]["peak"], 45.9)
        power = summary["power"]
        self.assertEqual(power["source"], "RAPL package")
        self.assertEqual((power["input_volts_min"], power["core_volts_max"]), (None, None))
        # The writer's steady power, within what a busy machine's late writes move it.
        self.assertGreater(power["watts_median"], self.WATTS * 0.7)
        self.assertLess(power["watts_median"], self.WATTS * 1.3)
        self.assertEqual([fan["name"] for fan in power["fans"]], ["nct6798 fan1", "nct6798 CHA_FAN1"])
        self.assertEqual([fan["rpm_peak"] for fan in power["fans"]], [1180.0, 742.0])
        self.assertRegex(self.block_line(out, "Supply"), r"^ Supply: input volts not measured; processor power \d+\.\d W "
                                                         r"peak, \d+\.\d W median \(RAPL package\)$")
        rows = self.samples_of("pc")
        watts = [float(row["power_watts"]) for row in measured_rows(self, rows, "power_watts")]
        # Every wrap counted across: no reading falls below nothing or leaps by a range.
        self.assertTrue(all(0 <= value < 100 for value in watts), watts)
        fans = measured_rows(self, rows, "fan_rpm:nct6798 fan1")
        self.assertEqual({(row["fan_rpm:nct6798 fan1"], row["fan_rpm:nct6798 CHA_FAN1"]) for row in fans},
                         {("1180", "742")})
        self.assertTrue(any("boardsuite_power_watts" in view["names"] for view in views), views)

    def test_package_power_when_the_firmware_tool_is_silent_from_the_start(self):
        root, zone = self.rapl_tree()
        tools = os.path.join(self.folder, "tools")
        os.mkdir(tools)
        shutil.copy(os.path.join(options()["fixtures"], "silent-vcgencmd"), os.path.join(tools, "vcgencmd"))
        stop = threading.Event()
        writer = threading.Thread(target=self.run_counter, args=(zone, stop))
        writer.start()
        out_folder = os.path.join(self.folder, "silent")
        env = dict(os.environ, SUITE_SYSFS_ROOT=root, PATH=tools + ":" + os.environ["PATH"])
        try:
            session = subprocess.Popen(
                self.command(boardsuite(), MEMORY + ["--tool-time-limit", "1", "--out", out_folder] + launcher_args()),
                cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                env=env)
            out, err = session.communicate(timeout=300)
        finally:
            stop.set()
            writer.join()
        self.assertEqual(session.returncode, 0, out + err)
        self.assertIn(" gave no get_throttled answer within 1 seconds: throttling not measured\n", err)
        # No answer is no refusal: the package's counter is the board's power from the start.
        power = self.summary_of("silent")["power"]
        self.assertEqual(power["source"], "RAPL package")
        self.assertGreater(power["watts_median"], self.WATTS * 0.7)
        self.assertLess(power["watts_median"], self.WATTS * 1.3)
        self.assertRegex(self.block_line(out, "Supply"), r"^ Supply: input volts not measured; processor power \d+\.\d W "
                                                         r"peak, \d+\.\d W median \(RAPL package\)$")
        rows = self.samples_of("silent")
        self.assertTrue(rows)
        watts = [float(row["power_watts"]) for row in rows if row["power_watts"]]
        self.assertTrue(watts and all(0 <= value < 100 for value in watts), rows)

    def test_what_keeps_the_package_power_unmeasured_is_named(self):
        # No counter at all, run as root; a counter root's alone, run as a user.
        bare = os.path.join(self.folder, "bare")
        shutil.copytree(os.path.join(SENSORS, "sysfs", "pc-amd"), bare, symlinks=True)
        shutil.rmtree(os.path.join(bare, "class", "powercap"))
        closed = os.path.join(self.folder, "closed")
        shutil.copytree(os.path.join(SENSORS, "sysfs", "pc-amd"), closed, symlinks=True)
        os.chmod(os.path.join(closed, "class", "powercap", "intel-rapl:0", "energy_uj"), 0o400)
        os.chmod(self.folder, 0o777)
        cases = [("bare", {}, "no power-management chip; no RAPL counter"),
                 ("closed", dict(user=65534, group=65534, extra_groups=[]),
                  "no power-management chip; RAPL's energy counter is root's alone: run as root to measure the "
                  "package's power")]
        if os.geteuid() != 0:
            cases = cases[:1]
        for name, who, why in cases:
            with self.subTest(name):
                session = subprocess.Popen(
                    self.command(boardsuite(), MEMORY + ["--out", os.path.join(self.folder, name + "-out")]
                                 + launcher_args() + PATIENT_TOOL),
                    cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    text=True, env=dict(os.environ, SUITE_SYSFS_ROOT=os.path.join(self.folder, name)), **who)
                out, err = session.communicate(timeout=300)
                self.assertEqual(session.returncode, 0, out + err)
                self.assertIn("\n Not measured: input volts, the board's power (%s)\n" % why, out)
                self.assertNotIn("answers no", out)

    def test_a_limit_on_the_input_names_the_stand_in_plainly(self):
        # A PC has no input volts: the limit fails, naming the stand-in by its own path.
        session = subprocess.Popen(
            self.command(boardsuite(), MEMORY + ["--min-input-volts", "4.8", "--out", os.path.join(self.folder, "limit")]
                         + launcher_args() + PATIENT_TOOL),
            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, SUITE_SYSFS_ROOT=os.path.join(SENSORS, "sysfs", "pc-amd")))
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 1, out + err)
        standin = os.path.normpath(os.path.join(os.path.dirname(boardsuite()), "..", "libexec", "boardsuite",
                                                "vcgencmd"))
        self.assertEqual(out.splitlines()[-1],
                         " Verdict: FAIL: --min-input-volts: the input volts could not be read during the load: the "
                         "firmware tool %s said 'error=2 error_msg=\"Command not registered\"' (status 2)" % standin)

    def test_a_machine_without_sensors_says_what_it_lacks(self):
        empty = os.path.join(self.folder, "empty")
        os.mkdir(empty)
        session = subprocess.Popen(
            self.command(boardsuite(), MEMORY + ["--out", os.path.join(self.folder, "bare-out")] + launcher_args()
                         + PATIENT_TOOL),
            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, SUITE_SYSFS_ROOT=empty))
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertIn("\n Sensors: no temperature sensor found; fans: none\n", out)
        self.assertIn(", the highest of the load's first 10 s\n", out)
        self.assertEqual(out.splitlines()[-1], " Verdict: PASS: the temperature not measured: no sensor gave a reading")

    def run_counter_once(self, zone):
        with open(os.path.join(zone, "energy_uj"), "w") as handle:
            handle.write("0\n")

    def test_fans_of_one_name_each_keep_their_own(self):
        # Labels "a (hwmon1)" on one device and "a" twice on another.
        metrics = os.path.join(self.folder, "fans.prom")
        env = dict(os.environ, SUITE_SYSFS_ROOT=os.path.join(SENSORS, "sysfs", "same-fan-names"))
        status, out, err, views = self.run_session("fans", lambda: subprocess.Popen(
            self.command(boardsuite(), MEMORY + ["--status-every", "1s", "--prometheus", metrics, "--out",
                                                 os.path.join(self.folder, "fans")] + launcher_args() + PATIENT_TOOL),
            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=env), metrics)
        self.assertEqual(status, 0, out + err)
        names = ["pwmfan a (hwmon1)", "pwmfan a", "pwmfan a (hwmon1 fan2)"]
        self.assertIn(" fans: " + ", ".join(names) + "\n", out)
        power = self.summary_of("fans")["power"]
        self.assertEqual([(fan["name"], fan["rpm_peak"]) for fan in power["fans"]], list(zip(names, [1000.0, 2000.0, 3000.0])))
        with open(os.path.join(self.folder, "fans", "samples.csv"), encoding="utf-8") as handle:
            header = handle.readline().rstrip("\n").split(",")
        self.assertEqual(len(header), len(set(header)), header)
        rows = measured_rows(self, self.samples_of("fans"), "fan_rpm:pwmfan a (hwmon1)")
        self.assertEqual({tuple(row["fan_rpm:" + name] for name in names) for row in rows}, {("1000", "2000", "3000")})
        running = [view["labels"] for view in views if "boardsuite_fan_rpm" in view["names"]]
        self.assertTrue(running, views)
        self.assertEqual([labels["fan"] for labels in running[-1] if "fan" in labels], names)


if __name__ == "__main__":
    main()
