"""Thermwatch end to end: sample lines on the console and in Thermwatch.txt."""
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time

import suite_e2e
from suite_e2e import ProgramTest, options

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}"
SAMPLE = re.compile(r"^ ([ \d]{3,}\d\.\d)   ([ \d]{6}) scaling MHz, ([ \d]{6}) ARM MHz, (.*)$", re.M)
# The files the monitor's commands write, by the names the commands give them.
TEMPORARY_FILES = ("thizPiz.txt", "thisSpd.txt", "MH.txt", "MH2.txt")
CLOSING = (" Results also in Thermwatch.txt where temperatures will be\n"
           " slightly different as separate function calls are used.\n")


def fixture(name):
    return os.path.join(options()["fixtures"], name)


class ScriptedTool(ProgramTest):
    def scripted(self, tool, *args, freq="scaling_cur_freq"):
        return self.run_program(options()["scripted"], fixture(tool), fixture(freq), fixture("config.txt"), *args)

    def test_three_samples_a_second_apart_on_both_outputs(self):
        run = self.scripted("scripted-vcgencmd", "P", "3", "S", "1")
        self.assertEqual(run.status, 0, run.stderr)
        head = (r" Temperature and CPU MHz Measurement\n\n Start at " + DATE + r"\n\n"
                r" Using 3 samples at 1 second intervals\n\n"
                r" Boot Settings\n\n arm_freq=1200\n gpu_mem=128\n\n Seconds\n")
        body = r"(?: [ \d.]{6}      600 scaling MHz,   1200 ARM MHz, temp=47\.2'C\n){4}"
        tail = r"\n End at   " + DATE + r"\n\n"
        self.assertRegex(run.stdout, "^" + head + body + tail + re.escape(CLOSING) + "$")
        self.assertRegex(run.file("Thermwatch.txt"), "^" + head + body + tail + "$")

        for text in (run.stdout, run.file("Thermwatch.txt")):
            times = [float(m.group(1)) for m in SAMPLE.finditer(text)]
            self.assertEqual(len(times), 4)
            self.assertEqual(times[0], 0.0)
            # Each sample keeps to its planned moment, never before it: a late one on a busy
            # machine leaves a shorter wait before the next.
            for planned, at in enumerate(times):
                self.assertGreaterEqual(at, planned - 0.05, times)
            for earlier, later in zip(times, times[1:]):
                self.assertLess(later - earlier, 5.0, times)

    def test_failing_tool_and_missing_frequency_still_end_each_line(self):
        run = self.scripted("failing-vcgencmd", "P", "1", "S", "1", freq="no-such-file")
        self.assertEqual(run.status, 0)
        for text in (run.stdout, run.file("Thermwatch.txt")):
            lines = [line for line in text.splitlines() if "ARM MHz" in line]
            self.assertEqual(lines, ["    0.0        0 scaling MHz,      0 ARM MHz, ",
                                     lines[1]], text)
            self.assertRegex(lines[1], r"^    1\.\d        0 scaling MHz,      0 ARM MHz, $")

    def test_tool_that_never_answers_is_given_its_time_once(self):
        starts = os.path.join(self.folder, "tool-starts")
        env = {"SILENT_TOOL_STARTS": starts}
        run = self.run_program(options()["scripted"], fixture("silent-vcgencmd"), fixture("scaling_cur_freq"),
                               fixture("config.txt"), "P", "2", "S", "1", env=env)
        self.assertEqual(run.status, 0, run.stderr)
        with open(starts) as handle:
            self.assertEqual(len(handle.read().splitlines()), 1, "asked again after it gave no answer")
        self.assertRegex(run.stderr, r"^Thermwatch: the firmware tool \S+silent-vcgencmd gave no answer within "
                                     r"5 seconds: not measured from here on\n$")
        for text in (run.stdout, run.file("Thermwatch.txt")):
            lines = [line for line in text.splitlines() if "ARM MHz" in line]
            self.assertEqual(len(lines), 3, text)
            for line in lines:
                self.assertRegex(line, r"^ [ \d]{4}\.\d      600 scaling MHz,      0 ARM MHz, $")
        self.assertIn(" End at ", run.file("Thermwatch.txt"))

    def test_results_file_that_cannot_be_opened(self):
        run = self.run_program(options()["scripted"], fixture("scripted-vcgencmd"), fixture("scaling_cur_freq"),
                               fixture("config.txt"), "P", "1",
                               prepare=lambda folder: os.mkdir(os.path.join(folder, "Thermwatch.txt")))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, "Cannot open results file \n\n")

    def test_results_file_in_place_of_a_link_fifo_or_device_is_refused(self):
        self.assert_results_file_refused(options()["scripted"], fixture("scripted-vcgencmd"),
                                         fixture("scaling_cur_freq"), fixture("config.txt"), "P", "1",
                                         results="Thermwatch.txt", stdout="Cannot open results file \n\n")

    def in_place_of_the_temporary_files(self, kind, outside):
        """A run of two samples with each temporary file's name taken by kind; the run's
        folder, and the sample lines of both outputs."""
        folder = tempfile.mkdtemp(prefix="suite-e2e-", dir=outside)
        for name in TEMPORARY_FILES:
            suite_e2e.plant(kind, os.path.join(folder, name), os.path.join(outside, name))
        run = self.run_program(options()["scripted"], fixture("scripted-vcgencmd"), fixture("scaling_cur_freq"),
                               fixture("config.txt"), "P", "1", "S", "1", cwd=folder, timeout=120)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        return run, [[line for line in text.splitlines() if "ARM MHz" in line]
                     for text in (run.stdout, run.file("Thermwatch.txt"))]

    def test_link_or_fifo_in_place_of_a_temporary_file_is_replaced_never_followed(self):
        with tempfile.TemporaryDirectory(prefix="suite-outside-") as outside:
            for name in TEMPORARY_FILES[:2]:
                with open(os.path.join(outside, name), "w") as handle:
                    handle.write(" someone else's\n")
            for kind in ("link", "dangling", "fifo"):
                with self.subTest(kind=kind):
                    if kind == "dangling":
                        for name in TEMPORARY_FILES:
                            if os.path.exists(os.path.join(outside, name)):
                                os.unlink(os.path.join(outside, name))
                    run, outputs = self.in_place_of_the_temporary_files(kind, outside)
                    for lines in outputs:
                        self.assertEqual(len(lines), 2, lines)
                        for line in lines:
                            self.assertRegex(line, r"^ [ \d]{4}\.\d      600 scaling MHz,   1200 ARM MHz, temp=47\.2'C$")
                    self.assertIn(" Boot Settings\n\n arm_freq=1200\n gpu_mem=128\n\n", run.stdout)
                    for name in TEMPORARY_FILES:
                        self.assertTrue(stat.S_ISREG(os.lstat(os.path.join(run.folder, name)).st_mode), name)
                    outside_now = {}
                    for name in TEMPORARY_FILES:
                        if os.path.isfile(os.path.join(outside, name)):
                            with open(os.path.join(outside, name)) as handle:
                                outside_now[name] = handle.read()
                    kept = {name: " someone else's\n" for name in TEMPORARY_FILES[:2]} if kind == "link" else {}
                    self.assertEqual(outside_now, kept)

    def test_folder_or_device_in_place_of_a_temporary_file_leaves_its_reading_not_measured(self):
        with tempfile.TemporaryDirectory(prefix="suite-outside-") as outside:
            for kind in ("folder", "device") if os.geteuid() == 0 else ("folder",):  # a device node needs root
                with self.subTest(kind=kind):
                    run, outputs = self.in_place_of_the_temporary_files(kind, outside)
                    for lines in outputs:
                        self.assertEqual(len(lines), 2, lines)
                        for line in lines:
                            self.assertRegex(line, r"^ [ \d]{4}\.\d        0 scaling MHz,      0 ARM MHz, temp=47\.2'C$")
                    self.assertIn(" Seconds\n", run.stdout)
                    self.assertIn("\n MHz details not available\n\n Seconds\n", run.file("Thermwatch.txt"))


    def test_signal_during_a_sample_ends_the_monitor_at_once(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                for name in ("Thermwatch.txt", "slow-tool.pid"):
                    if os.path.exists(os.path.join(self.folder, name)):
                        os.remove(os.path.join(self.folder, name))
                monitor = self.start_program(options()["scripted"], fixture("slow-vcgencmd"),
                                             fixture("scaling_cur_freq"), fixture("config.txt"), "P", "3", "S", "1")
                self.wait_for_text("slow-tool.pid", "\n")
                text = self.assert_ends_at_once(monitor, sig, "Thermwatch.txt", within=5)
                self.assertTrue(text.endswith(" Seconds\n"), text)
                # The slow tool went with it.
                with open(os.path.join(self.folder, "slow-tool.pid")) as pid_file:
                    tool = int(pid_file.read())
                for _ in range(200):
                    if not process_running(tool):
                        break
                    time.sleep(0.05)
                self.assertFalse(process_running(tool), "the firmware tool is still running")


class HostileTool(ProgramTest):
    def scripted(self, kind, *args):
        path = os.path.join(self.folder, "Thermwatch.txt")
        if os.path.exists(path):
            os.remove(path)
        return self.run_program(options()["scripted"], fixture("hostile-vcgencmd"), fixture("scaling_cur_freq"),
                                fixture("config.txt"), *args, env={"HOSTILE_ANSWER": kind})

    def test_nul_and_blob_answers_keep_one_line_per_sample(self):
        for kind, temperature in (("nul", "temp=45.0'Cgarbage"), ("blob", "x" * 64)):
            with self.subTest(kind):
                run = self.scripted(kind, "P", "2", "S", "1")
                self.assertEqual(run.status, 0, run.stderr)
                for text in (run.stdout, run.file("Thermwatch.txt")):
                    self.assertNotIn("\0", text)
                    lines = [line for line in text.splitlines() if "ARM MHz" in line]
                    self.assertEqual(len(lines), 3, text)
                    for line in lines:
                        self.assertRegex(line, r"^ [ \d]{4}\.\d      600 scaling MHz,   1200 ARM MHz, " +
                                         re.escape(temperature) + "$")
                    self.assertIn("\n End at ", text)

    def test_slow_tool_keeps_the_schedule(self):
        # Three answers of a quarter second each per sample: drifting, each sample would
        # come 0.75 s later than the one before; on the schedule each lies in its own slot.
        run = self.scripted("slow", "P", "4", "S", "2")
        self.assertEqual(run.status, 0, run.stderr)
        times = [float(m.group(1)) for m in SAMPLE.finditer(run.file("Thermwatch.txt"))]
        self.assertEqual(len(times), 5)
        for slot, at in enumerate(times):
            self.assertGreaterEqual(at, 2 * slot, times)
            self.assertLess(at, 2 * slot + 2, times)

    def test_stopped_and_continued_takes_no_burst(self):
        # Stopped in its wait for the third sample and continued 3.5 s later: the late
        # sample stands for its own time, and the next keeps half an interval at least.
        monitor = self.start_program(options()["scripted"], fixture("scripted-vcgencmd"), fixture("scaling_cur_freq"),
                                     fixture("config.txt"), "P", "4", "S", "1")
        seen = 0
        while seen < 2:
            line = monitor.stdout.readline()
            self.assertTrue(line, "the monitor ended before its second sample")
            seen += b" ARM MHz, " in line
        monitor.send_signal(signal.SIGSTOP)
        time.sleep(3.5)
        monitor.send_signal(signal.SIGCONT)
        monitor.communicate(timeout=120)
        self.assertEqual(monitor.returncode, 0)
        times = [float(m.group(1)) for m in SAMPLE.finditer(run_file(self.folder, "Thermwatch.txt"))]
        self.assertEqual(len(times), 5, times)
        self.assertGreater(times[2] - times[1], 3, times)
        for earlier, later in zip(times, times[1:]):
            self.assertGreaterEqual(later - earlier, 0.4, times)


def run_file(folder, name):
    with open(os.path.join(folder, name), encoding="latin-1") as handle:
        return handle.read()


def process_running(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


class ConfiguredTool(ProgramTest):
    def test_real_program_writes_one_whole_line_per_sample(self):
        run = self.run_program(options()["program"], "P", "1", "S", "1")
        self.assertEqual(run.status, 0, run.stderr)
        # No boot configuration, cpufreq or thermal zone on many machines: still no complaint.
        self.assertEqual(run.stderr, "")
        for text in (run.stdout, run.file("Thermwatch.txt")):
            samples = SAMPLE.findall(text)
            self.assertEqual(len(samples), 2, text)
            for sample in samples:
                self.assertNotIn("Seconds", sample[3])
                self.assertNotRegex(sample[3], r"\d+\.\d   ", "two samples on one line")
        self.assertTrue(run.stdout.endswith(CLOSING))

    def test_closed_console_leaves_the_results_file_clean(self):
        run = self.run_without_stdout(options()["program"], "P", "1", "S", "1")
        self.assertEqual(run.status, 0, run.stderr)
        text = run.file("Thermwatch.txt")
        self.assertEqual(text.count("Temperature and CPU MHz Measurement"), 1, text)
        self.assertEqual(len(SAMPLE.findall(text)), 2, text)
        self.assertNotIn("Results also in", text)

    def test_console_that_goes_away_does_not_end_the_run(self):
        monitor = self.start_program(options()["program"], "P", "2", "S", "1")
        monitor.stdout.readline()
        monitor.stdout.close()
        self.assertEqual(monitor.wait(timeout=60), 0)
        monitor.stderr.close()
        self.assertEqual(len(SAMPLE.findall(self.run_file("Thermwatch.txt"))), 3)
        self.assertIn(" End at ", self.run_file("Thermwatch.txt"))

    def test_full_disk_is_said_and_ends_with_its_own_status(self):
        self.assert_results_kept_from_a_full_disk(options()["program"], "P", "1", "S", "1", results="Thermwatch.txt")

    def run_file(self, name):
        with open(os.path.join(self.folder, name), encoding="latin-1") as handle:
            return handle.read()


class Installed(ProgramTest):
    """An install to any prefix finds its stand-in beside itself, from any folder."""

    def setUp(self):
        super().setUp()
        if options().get("run-prefix"):
            self.skipTest("the installed stand-in is a target program the host shell cannot start")
        self.prefix = os.path.join(self.folder, "prefix")
        subprocess.run([options()["cmake"], "--install", options()["build-dir"], "--prefix", self.prefix],
                       check=True, capture_output=True)

    def samples_from_elsewhere(self, prefix):
        elsewhere = tempfile.mkdtemp(dir=self.folder)
        run = self.run_program(os.path.join(prefix, "bin", "Thermwatch"), "P", "1", "S", "1", cwd=elsewhere,
                               env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        return SAMPLE.findall(run.file("Thermwatch.txt"))

    def test_stand_in_is_private_and_found_from_any_folder(self):
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "vcgencmd")))
        self.assertTrue(os.access(os.path.join(self.prefix, "libexec", "boardsuite", "vcgencmd"), os.X_OK))
        moved = os.path.join(self.folder, "moved")
        for prefix in (self.prefix, moved):
            if prefix == moved:
                shutil.move(self.prefix, moved)
            samples = self.samples_from_elsewhere(prefix)
            self.assertEqual(len(samples), 2)
            for sample in samples:
                # The stand-in answered: its temperature text, or its word that none exists.
                self.assertRegex(sample[3], r"^temp=", prefix)


if __name__ == "__main__":
    suite_e2e.main()
