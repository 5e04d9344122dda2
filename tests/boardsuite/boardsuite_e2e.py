"""boardsuite end to end: whole sessions of the real programs in a temporary folder."""
import csv
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
import unittest

from suite_e2e import ProgramTest, main, options


def boardsuite():
    return options()["program"]


def launcher_args():
    """In a cross build the programs run under the emulator, as the front-end does."""
    prefix = shlex.split(options().get("run-prefix", ""))
    if not prefix:
        return []
    # The front-end starts programs by their path, as it finds them beside itself.
    prefix[0] = shutil.which(prefix[0]) or prefix[0]
    return ["--launcher=" + " ".join(prefix)]


# A test's firmware tool answers quickly, yet on a busy machine (under emulation most of
# all, where the stand-in is emulated too) later than a board's tool is given: the
# front-end would then stop asking it, and say so. Sessions whose readings or standard
# error a test checks give it this long limit.
PATIENT_TOOL = ["--tool-time-limit", "300"]
# A pass on the machine's own sensors: one without a temperature sensor says so beside it.
PASSED = r"\n Verdict: PASS(: the temperature not measured: no sensor gave a reading)?\n"


def expected_boot_listing():
    """What a program of the suite lists of this machine's boot settings."""
    config = "/boot/firmware/config.txt" if os.path.exists("/boot/firmware/config.txt") else "/boot/config.txt"
    lines = []
    if os.path.exists(config):
        with open(config, encoding="latin-1") as handle:
            lines = [line for line in handle.read().splitlines(True) if line.strip("\n") and not line.startswith("#")]
    return "".join(" " + line for line in lines) + "\n"


def processes_in(folder):
    """Processes whose working folder is the given one."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.path.realpath(os.readlink("/proc/%s/cwd" % pid)) == os.path.realpath(folder):
                found.append(pid)
        except OSError:
            pass
    return found


def process_running(pid):
    """Running, as a zombie is not (whoever adopted it may be slow to reap it)."""
    try:
        with open("/proc/%d/stat" % int(pid)) as stat:
            return stat.read().rsplit(") ", 1)[1][0] != "Z"
    except (OSError, IndexError):
        return False


def marked_processes(mark):
    """Processes whose environment holds the mark: everything a session started, however deep."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as handle:
                if mark.encode() in handle.read().split(b"\0") and process_running(pid):
                    found.append(pid)
        except OSError:
            pass
    return found


def left_running(folder, timeout=10):
    """What still runs in the folder once the session has ended, each with its command line.
    A process the front-end killed with its group may take a moment to go on a busy machine:
    only one that outlives the timeout is left running."""
    wait_until(lambda: not processes_in(folder), timeout=timeout)
    return ["%s: %s" % (pid, command_line(pid).replace(b"\0", b" ").decode(errors="replace"))
            for pid in processes_in(folder)]


def wait_until(condition, timeout=60):
    end = time.monotonic() + timeout
    while not condition() and time.monotonic() < end:
        time.sleep(0.1)
    return condition()


def stopped_by(test, session, sig):
    """Sends sig and gives the session's output once it has ended, failing the test when
    it has not ended 20 s later."""
    session.send_signal(sig)
    try:
        return session.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        session.kill()
        test.fail("still running 20 s after the signal")


def command_line(pid):
    """The process's arguments; nothing for one that has ended meanwhile (a shell command)."""
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as handle:
            return handle.read()
    except OSError:
        return b""


class SessionTest(ProgramTest):
    def results(self):
        return os.path.join(self.folder, "results")

    def read(self, name):
        with open(os.path.join(self.results(), name), encoding="utf-8") as handle:
            return handle.read()

    def summary(self):
        return json.loads(self.read("summary.json"))

    def samples(self):
        with open(os.path.join(self.results(), "samples.csv"), newline="", encoding="utf-8") as handle:
            return list(csv.reader(handle))

    def assert_report_renders(self):
        svg = os.path.join(self.results(), "report.svg")
        checked = subprocess.run(["xmllint", "--noout", svg], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        if shutil.which("rsvg-convert"):
            png = os.path.join(self.folder, "report.png")
            rendered = subprocess.run(["rsvg-convert", svg, "-o", png], capture_output=True, text=True)
            self.assertEqual(rendered.returncode, 0, rendered.stderr)
            self.assertGreater(os.path.getsize(png), 1000)
        return self.read("report.svg")

    def start(self, *args, env=None):
        command = self.command(boardsuite(), list(args) + ["--out", self.results()] + launcher_args())
        return subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env)


class OneMinuteBurnin(SessionTest):
    """Two copies for a minute; the firmware tool turns the board hot half-way."""

    def test_verdict_files_and_throttling_attribution(self):
        tools = os.path.join(self.folder, "tools")
        os.mkdir(tools)
        shutil.copy(os.path.join(options()["fixtures"], "fake-vcgencmd"), os.path.join(tools, "vcgencmd"))
        env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"])
        session = self.start("burnin", "--minutes", "1", "--copies", "2", env=env)
        # Hot from the second pass on, whatever this machine's speed.
        self.wait_for_text("results/log1.txt", "   Yes\n", timeout=180)
        with open(os.path.join(tools, "state"), "w") as handle:
            handle.write("hot\n")
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertRegex(out, r"\n Verdict: PASS-THROTTLED: throttled for \d:\d\d of the load's \d:\d\d: frequency capped"
                              r" \d:\d\d, throttled \d:\d\d\n$")
        self.assertRegex(out, r"emberfloat2 L1 +4/4 +0 ")
        self.assertRegex(out, r"emberfloat2 L2 +4/4 +0 ")
        self.assertIn("1500 ->   600 MHz  now: frequency capped, throttled; since boot: frequency capped, throttled", out)

        summary = self.summary()
        self.assertEqual(summary["verdict"], "PASS-THROTTLED")
        self.assertEqual(summary["exit_status"], 0)
        self.assertTrue(summary["complete"])
        self.assertEqual(summary["settings"]["burnin"]["copies"], 2)
        self.assertEqual([copy["label"] for copy in summary["copies"]], ["emberfloat2 L1", "emberfloat2 L2"])
        for copy in summary["copies"]:
            self.assertTrue(copy["sound"], copy)
            self.assertEqual(copy["passes"], 4)
            self.assertEqual(copy["speed"]["unit"], "MFLOPS")
            self.assertLessEqual(copy["speed"]["min"], copy["speed"]["median"])
        self.assertEqual(summary["temperature_c"]["peak"], 82.0)
        self.assertEqual(summary["arm_mhz"], {"min": 600, "max": 1500})
        throttling = summary["throttling"]
        self.assertTrue(throttling["available"])
        self.assertEqual(len(throttling["clock_falls"]), 1, throttling)
        fall = throttling["clock_falls"][0]
        self.assertEqual((fall["arm_mhz_before"], fall["arm_mhz"], fall["temperature_c"]), (1500, 600, 82.0))
        # After the first pass's 15 s, less what a busy machine's slow tool may take: a
        # sample is dated when it is asked for (within the front-end's 5 s limit).
        self.assertGreater(fall["seconds"], 15 - 5)
        self.assertEqual(fall["throttled"]["bits"], "0x60006")
        self.assertEqual(fall["throttled"]["now"], ["frequency capped", "throttled"])
        self.assertEqual(fall["throttled"]["since_boot"], ["frequency capped", "throttled"])
        self.assertEqual(len(throttling["throttled_stretches"]), 1)

        rows = self.samples()
        self.assertEqual(rows[0], ["seconds", "temperature_c", "scaling_mhz", "arm_mhz", "throttled", "phase", "stage",
                                   "input_volts", "power_watts", "core_volts", "kernel_lines",
                                   "emberfloat2 L1 MFLOPS", "emberfloat2 L2 MFLOPS"])
        self.assertGreaterEqual(len(rows) - 1, 10)
        self.assertTrue(all(len(row) == 13 for row in rows))
        self.assertEqual(rows[1][3:5], ["1500", "0x0"])
        self.assertEqual(rows[-1][1:5][::3], ["82.0", "0x60006"])
        middle = rows[len(rows) // 2]
        self.assertEqual(middle[5:7], ["load", "burnin"])
        # The tool refuses the supply's questions: not measured, empty.
        self.assertEqual(middle[7:10], ["", "", ""])
        self.assertTrue(middle[10] and middle[11], middle)
        self.assertEqual(summary["samples"], len(rows) - 1)

        cooling = summary["cooling"]
        self.assertEqual(cooling["idle_c"], 55.0)
        self.assertEqual((cooling["peak_c"], cooling["steady_c"]), (82.0, 82.0))
        self.assertGreater(cooling["first_throttle_seconds"], 15 - 5)
        self.assertEqual(cooling["full_clock_mhz"], 1500)
        self.assertLess(cooling["full_clock_share"], 1)
        self.assertIsNone(cooling["cooldown_seconds"])
        # The share itself is the copies' own timing, which a busy machine moves either way.
        self.assertGreater(cooling["speed_held"]["burnin"], 0)
        self.assertIsNone(summary["label"])
        self.assertIn("\n Cooling:\n   idle                   55.0 C   median of the load's first 10 s\n", out)

        svg = self.assert_report_renders()
        self.assertGreaterEqual(svg.count('fill="#E69F00"'), 3, "the throttled lane, and the stretch in both panels")
        # The picture names the clock as the console does.
        clock = re.search(r"\n (ARM|CPU) clock: ", out).group(1) + " clock"
        for text in ("temperature (°C)", clock + " (MHz)", ">MFLOPS<", "time from the load\u2019s start (min:s)",
                     ">throttled<", ">capped<", ">L2<", "burnin: 2 copies of emberfloat2"):
            self.assertIn(text, svg)

        # Each copy listed the boot settings whole, although they share thizPiz.txt.
        for log in ("log1.txt", "log2.txt"):
            text = self.read(log)
            listing = text.split("#" * 46 + "\n\n", 1)[1].split("    Emberfloat ", 1)[0]
            self.assertEqual(listing, expected_boot_listing(), log)


class Stopped(SessionTest):
    """Ctrl-C in the middle stops every child and still writes the verdict."""

    def test_ctrl_c_leaves_complete_files_and_an_incomplete_report(self):
        self.stop_with(signal.SIGINT, "Ctrl-C", ["burnin", "--minutes", "3"], "log", "   Yes\n")

    def test_sigterm_too(self):
        self.stop_with(signal.SIGTERM, "SIGTERM", ["memory", "--seconds", "5"], "logInt", "Result OK")

    def stop_with(self, sig, said, command, log, first_pass):
        session = self.start(*command, "--copies", "2")
        # Each copy's first pass: under an emulator the first copy's may end after the second's.
        for copy in ("1", "2"):
            self.wait_for_text("results/%s%s.txt" % (log, copy), first_pass, timeout=180)
        out, err = stopped_by(self, session, sig)
        self.assertEqual(session.returncode, 130, out + err)
        # One line says when and where; each copy's detail stays in summary.json.
        self.assertRegex(out, r"\n Verdict: INTERRUPTED: by %s at \d:\d\d into the load \(\d\d:\d\d:\d\d UTC\) in stage %s \(1 of 1\); "
                              r"the partial files are in %s, each copy's detail in summary.json\n$"
                         % (said, command[0], os.path.realpath(self.results())))
        self.assertNotIn("was stopped", out)
        self.assertIn("throttling not available", out)
        self.assertEqual(left_running(self.results()), [], "every child is gone")
        summary = self.summary()
        self.assertFalse(summary["complete"])
        self.assertEqual((summary["verdict"], summary["exit_status"]), ("INTERRUPTED", 130))
        self.assertFalse(summary["throttling"]["available"])
        for copy in summary["copies"]:
            self.assertGreaterEqual(copy["passes"], 1)
            self.assertTrue(copy["problems"][0].startswith("was stopped by the interruption"), copy)
        for name in (log + "1.txt", log + "2.txt", "Thermwatch.txt", "samples.csv", "summary.json"):
            self.assertTrue(self.read(name).endswith("\n"), name)
        self.assertIn("INTERRUPTED (incomplete", self.assert_report_renders())
        self.assertIn("throttling not available", self.read("report.svg"))


class CopyThatDies(SessionTest):
    """A copy killed in the middle: the others run to their end, the verdict names it."""

    def test_killed_copy_never_passes(self):
        session = self.start("memory", "--copies", "2", "--seconds", "1")
        self.wait_for_text("results/logInt2.txt", "Result OK", timeout=180)
        victims = [pid for pid in processes_in(self.results()) if b"\0L\x002\0" in command_line(pid)]
        self.assertEqual(len(victims), 1, victims)
        os.kill(int(victims[0]), signal.SIGKILL)
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 2, out + err)
        self.assertRegex(out, r"intstress L1 +12/12 +0 ")
        self.assertIn("   intstress L2: died of signal KILL\n", out)
        self.assertRegex(out, r"   intstress L2: logInt2.txt ends after test ([1-9]|1[01]) of 12, without its End line\n")
        self.assertIn(" Verdict: FAIL: a program did not run to its end\n", out)
        summary = self.summary()
        self.assertTrue(summary["complete"])
        self.assertEqual([copy["sound"] for copy in summary["copies"]], [True, False])


class Memory(SessionTest):
    def test_copies_of_intstress(self):
        session = self.start("memory", "--copies", "2", "--seconds", "1")
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertRegex(out, r"intstress L1 +12/12 +0 ")
        self.assertRegex(out, r"intstress L2 +12/12 +0 ")
        summary = self.summary()
        self.assertEqual([copy["results_file"] for copy in summary["copies"]], ["logInt1.txt", "logInt2.txt"])
        self.assertEqual(summary["copies"][0]["speed"]["unit"], "MB/s")


class Loops(SessionTest):
    """Two copies of the Livermore loops at their shortest reliability run, a second per kernel."""

    def test_copies_of_livloops(self):
        session = self.start("loops", "--copies", "2", "--seconds", "1")
        out, err = session.communicate(timeout=900)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertIn(" loops: 2 copies of livloops, 1 second per kernel\n", out)
        self.assertRegex(out, r"livloops L1 +3/3 +0 ")
        self.assertRegex(out, r"livloops L2 +3/3 +0 ")
        self.assertRegex(out, PASSED)
        summary = self.summary()
        self.assertEqual(summary["settings"]["loops"], {"program": "livloops", "seconds_per_kernel": 1, "copies": 2})
        self.assertEqual([copy["results_file"] for copy in summary["copies"]], ["LoopsLog1.txt", "LoopsLog2.txt"])
        for copy in summary["copies"]:
            self.assertEqual(copy["speed"]["unit"], "MFLOPS")
            self.assertEqual(len(copy["pass_list"]), 3)
            # A kernel whose time, less the pass overhead, comes to nothing rates 0.
            self.assertTrue(all(part["speed"] >= 0 and part["sound"] for part in copy["pass_list"]), copy)
            # 24 kernels of about a second in each part: the calibration extrapolates from
            # attempts of a millisecond or so, which on a busy or emulated machine can fall
            # to half the aim for a part's short kernels.
            self.assertGreaterEqual(sum(part["seconds"] for part in copy["pass_list"]), 36, copy)
        rows = self.samples()
        self.assertEqual(rows[0][11:], ["livloops L1 MFLOPS", "livloops L2 MFLOPS"])
        middle = rows[len(rows) // 2]
        self.assertTrue(middle[10] and middle[11], middle)
        self.assertIn("loops: 2 copies of livloops", self.assert_report_renders())


class Storage(SessionTest):
    """Two copies of storestress on small files for the shortest reading time, in a folder of their own."""

    def test_copies_of_storestress(self):
        data = os.path.join(self.folder, "data")
        os.mkdir(data)
        session = self.start("storage", "--copies", "2", "--patterns", "4", "--repeats", "2", "--minutes", "1",
                             "--folder", data)
        out, err = session.communicate(timeout=600)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertIn(" storage: 2 copies of storestress, 4 files of 0.50 MB each in %s, at least 1.0 minutes of"
                      " direct reading\n" % data, out)
        self.assertRegex(out, r"storestress L1 +[5-9] +0 ")
        self.assertRegex(out, r"storestress L2 +[5-9] +0 ")
        self.assertRegex(out, PASSED)
        summary = self.summary()
        settings = summary["settings"]["storage"]
        self.assertEqual((settings["folder"], settings["file_mbytes"], settings["reading_minutes"]), (data, 0.5, 1.0))
        self.assertEqual([copy["results_file"] for copy in summary["copies"]], ["IOlog1.txt", "IOlog2.txt"])
        for copy in summary["copies"]:
            self.assertEqual(copy["speed"]["unit"], "MB/s")
            self.assertTrue(all(part["speed"] > 0 and part["sound"] for part in copy["pass_list"]), copy)
            # Four quarter-minutes of reading at least, and the repeat read.
            self.assertGreaterEqual(sum(part["seconds"] for part in copy["pass_list"]), 60, copy)
        self.assertEqual(os.listdir(data), [], "each copy removed its data files")
        self.assertIn("storage: 2 copies of storestress", self.assert_report_renders())

    def test_no_room_for_the_copies_starts_nothing(self):
        run = self.run_program(boardsuite(), "storage", "--copies", "3", "--repeats", "1000000", "--out",
                               self.results(), *launcher_args())
        self.assertEqual(run.status, 2, run.stdout + run.stderr)
        self.assertRegex(run.stderr, r"^boardsuite: the data files of 3 storestress copies need \d+ MB in %s, which"
                                     r" has \d+ MB free\n$" % self.results())
        self.assertEqual([name for name in os.listdir(self.results()) if name != "boardsuite.lock"], [],
                         "nothing was started")


class GraphicsSession(SessionTest):
    """Vistamark beside the monitor; nothing of the caller's display reaches the runs."""

    def graphics_env(self, **changes):
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "EGL_PLATFORM")}
        # The renderer draws in the program's own thread, so that tests side by side share
        # the machine; what Mesa's driver still holds when it is unloaded is not ours.
        env["LP_NUM_THREADS"] = "0"
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        env.update(changes)
        return env


class Graphics(GraphicsSession):
    """A minute of Vistamark off screen, through Mesa's software renderer."""

    def test_off_screen_reliability_run(self):
        session = self.start("graphics", "--minutes", "1", "--width", "96", "--height", "64", "--off-screen",
                             env=self.graphics_env())
        out, err = session.communicate(timeout=600)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertIn(" graphics: Vistamark reliability run, 15 tests of 4 seconds, 96 x 64 pixels, off screen\n", out)
        # A speed below 10 keeps its decimal: a loaded machine's slowest test may show one.
        self.assertRegex(out, r"\n Vistamark +15/15 +0 +[\d.]+ +[\d.]+ +[\d.]+  FPS\n")
        self.assertRegex(out, PASSED)
        summary = self.summary()
        self.assertEqual(summary["settings"]["graphics"],
                         {"program": "Vistamark", "mode": "reliability", "minutes": 1, "tests": 15,
                          "seconds_per_test": 4, "width": 96, "height": 64, "off_screen": True})
        copy, = summary["copies"]
        self.assertEqual((copy["label"], copy["results_file"], copy["speed"]["unit"]),
                         ("Vistamark", "Vistamark.txt", "FPS"))
        self.assertEqual(len(copy["pass_list"]), 15)
        for test in copy["pass_list"]:
            self.assertTrue(test["speed"] > 0 and test["sound"] and test["seconds"] >= 4, test)
        rows = self.samples()
        self.assertEqual(rows[0][11:], ["Vistamark FPS"])
        self.assertTrue(rows[len(rows) // 2][11], rows[len(rows) // 2])
        self.assertIn("Vistamark", self.assert_report_renders())


class GraphicsWithoutEgl(GraphicsSession):
    """EGL that cannot start: a clear verdict, never PASS."""

    def test_egl_that_cannot_start_is_said_and_not_made(self):
        # Mesa's X11 platform without an X display: EGL will not initialise.
        session = self.start("graphics", "--width", "96", "--height", "64", env=self.graphics_env(EGL_PLATFORM="x11"))
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 2, out + err)
        self.assertRegex(out, r"\n Vistamark +0/15 +0 +- +- +-\n")
        said = ("   Vistamark: died of signal ABRT: could not set up its display: the check `((EGLBoolean)0) != result'"
                " failed (EGL would not initialise the display, choose a configuration or make the context current);"
                " it needs the board's screen, an X display (DISPLAY), or --off-screen\n")
        self.assertIn(said, out)
        self.assertIn("   Vistamark: Vistamark.txt ends after test 0 of 15, without its End Time line\n", out)
        self.assertIn(" Verdict: FAIL: a program did not run to its end\n", out)
        summary = self.summary()
        self.assertEqual((summary["verdict"], summary["exit_status"]), ("FAIL", 2))
        self.assertEqual(summary["copies"][0]["problems"][0], said.strip().split(": ", 1)[1])
        self.assert_report_renders()


class ConsoleGone(SessionTest):
    """The console closed and hung up in the middle: the run goes on and its files are written."""

    def test_closed_console_and_sighup(self):
        command = self.command(boardsuite(), ["memory", "--copies", "1", "--seconds", "1", "--out", self.results()]
                               + launcher_args())
        session = subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        session.stdout.close()
        self.wait_for_text("results/logInt1.txt", "Result OK", timeout=180)
        session.send_signal(signal.SIGHUP)
        self.assertEqual(session.wait(timeout=300), 0)
        summary = self.summary()
        self.assertEqual(summary["verdict"], "PASS")
        self.assertTrue(summary["complete"])
        self.assertEqual(summary["copies"][0]["passes"], 12)


class Pictures(SessionTest):
    """Reports and comparisons of scripted sessions: valid, rendered, and compared with broken folders beside."""

    def make(self, name):
        folder = os.path.join(self.folder, name)
        run = self.run_program(options()["maker"], name, folder)
        self.assertEqual(run.status, 0, run.stdout + run.stderr)
        return folder

    def assert_renders(self, svg):
        checked = subprocess.run(["xmllint", "--noout", svg], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        png = svg[:-4] + ".png"
        rendered = subprocess.run(["rsvg-convert", svg, "-o", png], capture_output=True, text=True)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertGreater(os.path.getsize(png), 10000)

    def test_reports_at_every_copy_count(self):
        for name in ("copies1", "copies4", "copies16", "all", "stopped", "unmeasured", "pi5"):
            with self.subTest(name):
                self.assert_renders(os.path.join(self.make(name), "report.svg"))

    def test_compare_names_the_broken_and_compares_the_rest(self):
        sessions = os.path.join(options()["fixtures"], "sessions")
        folders = [os.path.join(sessions, name) for name in ("heatsink", "fan", "no-summary", "future-format",
                                                                "cut-short")]
        out = os.path.join(self.folder, "comparison")
        run = self.run_program(boardsuite(), "compare", *folders, self.make("all"), "--out", out)
        self.assertEqual(run.status, 0, run.stdout + run.stderr)
        self.assertEqual(run.stderr.count("boardsuite: left out "), 3, run.stderr)
        for said in ("no-summary: no summary.json", "future-format: summary.json has format_version 2",
                     "cut-short: samples.csv is cut short"):
            self.assertIn(said, run.stderr)
        lines = run.stdout.splitlines()
        self.assertTrue(lines[0].startswith(" Session "), lines)
        self.assertTrue(lines[1].startswith(" heatsink "), lines)
        self.assertTrue(lines[2].startswith(" fan "), lines)
        self.assertTrue(lines[3].startswith(" all "), lines)
        with open(os.path.join(out, "compare.csv"), newline="", encoding="utf-8") as handle:
            rows = list(csv.DictReader(handle))
        self.assertEqual([row["label"] for row in rows], ["heatsink", "fan", "all"])
        self.assertEqual(rows[1]["first_throttle_seconds"], "")
        self.assertEqual(rows[2]["graphics_unit"], "FPS")
        self.assert_renders(os.path.join(out, "compare.svg"))

    def test_nothing_left_to_compare(self):
        sessions = os.path.join(options()["fixtures"], "sessions")
        run = self.run_program(boardsuite(), "compare", os.path.join(sessions, "no-summary"), "--out", self.folder)
        self.assertEqual(run.status, 2, run.stdout + run.stderr)
        self.assertEqual(run.stderr, "boardsuite: left out %s: no summary.json\nboardsuite: no session left to compare\n"
                         % os.path.join(sessions, "no-summary"))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "compare.svg")))


class Options(SessionTest):
    def test_bad_values_start_nothing(self):
        for args in (["burnin", "--minutes", "0"], ["burnin", "--copies", "many"], ["memory", "--kbytes", "x"],
                     ["loops", "--seconds", "61"], ["all", "--loop-seconds", "0"],
                     ["storage", "--folder", os.path.join(self.folder, "missing")], ["graphics", "--width", "0"],
                     ["graphics", "--benchmark", "--minutes", "1"], ["all", "--graphics-minutes", "0"],
                     ["burnin", "--copies", "0x2"], ["memory", "--seconds", "0x10"], []):
            run = self.run_program(boardsuite(), *(args + ["--out", self.results()]))
            self.assertEqual(run.status, 2, args)
            self.assertTrue(run.stderr.startswith("boardsuite: "), run.stderr)
            self.assertEqual(os.listdir(self.folder), [], "nothing was made")

    def test_full_disk(self):
        with self.full_disk() as folder:
            began = time.monotonic()
            run = self.run_program(boardsuite(), "memory", "--copies", "1", "--seconds", "1", "--out", folder,
                                   *launcher_args(), *PATIENT_TOOL)
            # The monitor's banner shows on its console although its file cannot hold it:
            # no waiting for it the two minutes a program is given to start.
            self.assertLess(time.monotonic() - began, 60)
            # The verdict's status wins over the files' 3.
            self.assertEqual(run.status, 2, run.stdout + run.stderr)
            self.assertIn(" Verdict: FAIL: a program did not run to its end\n", run.stdout)
            self.assertIn("ended with status 3 (intstress: cannot write logInt1.txt: No space left on device)",
                          run.stdout)
            # Each report said with its path, summary.json first.
            self.assertEqual(run.stderr, "".join("boardsuite: cannot write %s/%s: No space left on device\n"
                                                 % (os.path.abspath(folder), name)
                                                 for name in ("summary.json", "samples.csv", "report.svg")))

    def test_help(self):
        run = self.run_program(boardsuite(), "burnin", "--help")
        self.assertEqual(run.status, 0)
        self.assertIn("--minutes", run.stdout)
        self.assertEqual(os.listdir(self.folder), [])


class FaultSession(SessionTest):
    """Sessions with a firmware tool that never answers first on the search path."""

    def setUp(self):
        super().setUp()
        tools = os.path.join(self.folder, "tools")
        os.mkdir(tools)
        shutil.copy(os.path.join(options()["fixtures"], "silent-vcgencmd"), os.path.join(tools, "vcgencmd"))
        self.starts = os.path.join(self.folder, "tool-starts")
        self.mark = "BOARDSUITE_TEST_SESSION=%d-%s" % (os.getpid(), self.id())
        self.env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"], SILENT_TOOL_STARTS=self.starts)
        self.env.update([self.mark.split("=", 1)])

    def start_in(self, out, *args, launcher=None):
        words = launcher_args() if launcher is None else launcher
        command = self.command(boardsuite(), list(args) + ["--out", out] + words)
        self.stderr_path = out + ".stderr"
        with open(self.stderr_path, "w") as errors:
            return subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=errors, text=True, env=self.env)

    def tool_starts(self, question):
        if not os.path.exists(self.starts):
            return 0
        with open(self.starts) as handle:
            return sum(1 for line in handle if question in line)

    def stderr(self):
        with open(self.stderr_path) as handle:
            return handle.read()

    def assert_nothing_left(self):
        self.assertTrue(wait_until(lambda: not marked_processes(self.mark)),
                        "still running: %s" % [command_line(pid) for pid in marked_processes(self.mark)])


class SilentFirmware(FaultSession):
    def test_copies_run_and_the_silence_is_said_once(self):
        session = self.start_in(self.results(), "memory", "--copies", "1", "--seconds", "1")
        out, _ = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + self.stderr())
        self.assertRegex(out, PASSED)
        # The sampler's word and the monitor's, each once, whichever asked first.
        self.assertRegex("".join(sorted(self.stderr().splitlines(True))),
                         r"^Thermwatch: the firmware tool \S+/tools/vcgencmd gave no answer within 5 seconds: "
                         r"not measured from here on\n"
                         r"boardsuite: the firmware tool \S+/tools/vcgencmd gave no get_throttled answer "
                         r"within 5 seconds: throttling not measured\n$")
        # Asked once by the sampler and once by the monitor, each then not again.
        self.assertEqual(self.tool_starts("get_throttled"), 1)
        self.assertEqual(self.tool_starts("measure_clock"), 1)
        self.assertEqual(self.tool_starts("measure_temp"), 0)
        summary = self.summary()
        self.assertFalse(summary["throttling"]["available"])
        self.assertEqual(summary["copies"][0]["passes"], 12)
        samples = [line for line in self.read("Thermwatch.txt").splitlines() if "ARM MHz" in line]
        self.assertGreater(len(samples), 1)
        for line in samples:
            self.assertRegex(line, r"^ [ \d]{4}\.\d   [ \d]{6} scaling MHz,      0 ARM MHz, $")
        self.assert_nothing_left()

    def test_ctrl_c_and_sigterm_end_it_at_once(self):
        for sig, said in ((signal.SIGINT, "Ctrl-C"), (signal.SIGTERM, "SIGTERM")):
            with self.subTest(signal=sig.name):
                out_folder = os.path.join(self.folder, sig.name)
                if os.path.exists(self.starts):
                    os.remove(self.starts)
                # The copy runs while the sampler still waits for the tool: its limit is long, so
                # a loaded machine's late start of the tool cannot end the wait before the stop.
                session = self.start_in(out_folder, "memory", "--copies", "1", "--seconds", "5", *PATIENT_TOOL)
                self.wait_for_text(os.path.join(out_folder, "logInt1.txt"), " Tests\n", timeout=180)
                self.assertTrue(wait_until(lambda: self.tool_starts("get_throttled") == 1))
                out, _ = stopped_by(self, session, sig)
                self.assertEqual(session.returncode, 130, out + self.stderr())
                self.assertIn(" Verdict: INTERRUPTED: by %s at " % said, out)
                self.assert_nothing_left()


class KilledFrontend(FaultSession):
    def test_kill_9_leaves_no_child_running(self):
        # The sampler's wait for the tool outlasts the kill.
        session = self.start_in(self.results(), "memory", "--copies", "2", "--seconds", "5", *PATIENT_TOOL)
        for log in ("1", "2"):
            self.wait_for_text("results/logInt%s.txt" % log, " Tests\n", timeout=180)
        # The sampler and the monitor each wait for the tool.
        self.assertTrue(wait_until(lambda: self.tool_starts("get_throttled") and self.tool_starts("measure_clock")))
        self.assertGreaterEqual(len(marked_processes(self.mark)), 5)
        session.kill()
        session.wait()
        self.assert_nothing_left()


class SharedFolder(FaultSession):
    def test_second_session_in_one_folder_is_refused_naming_the_first(self):
        first = self.start_in(self.results(), "memory", "--copies", "1", "--seconds", "5")
        self.wait_for_text("results/logInt1.txt", " Tests\n", timeout=180)
        began = time.monotonic()
        second = self.run_program(boardsuite(), "memory", "--copies", "1", "--seconds", "1", "--out", self.results(),
                                  *launcher_args())
        self.assertLess(time.monotonic() - began, 60, "refused at once")
        self.assertEqual(second.status, 2, second.stdout + second.stderr)
        self.assertEqual(second.stderr, "boardsuite: the results folder %s is in use by the session of process %d\n"
                         % (os.path.realpath(self.results()), first.pid))
        self.assertEqual(second.stdout, "")
        self.assertFalse(os.path.exists(os.path.join(self.results(), "logInt2.txt")))
        first.send_signal(signal.SIGTERM)
        out, _ = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 130, out)
        self.assertEqual(self.read("logInt1.txt").count("Integer Stress Test"), 1, "one run in the first's log")
        # Once the first has ended, the folder is free.
        third = self.run_program(boardsuite(), "memory", "--copies", "1", "--seconds", "1", "--out", self.results(),
                                 *launcher_args(), env={"PATH": self.env["PATH"]})
        self.assertEqual(third.status, 0, third.stdout + third.stderr)


class ReportUnwritable(SessionTest):
    def test_summary_says_the_status_the_process_ends_with(self):
        os.makedirs(os.path.join(self.results(), "report.svg", "in-the-way"))
        run = self.run_program(boardsuite(), "memory", "--copies", "1", "--seconds", "1", "--out", self.results(),
                               *launcher_args(), *PATIENT_TOOL)
        self.assertEqual(run.status, 3, run.stdout + run.stderr)
        self.assertEqual(run.stderr, "boardsuite: cannot write %s/report.svg: Is a directory\n" % self.results())
        self.assertRegex(run.stdout, PASSED)
        summary = self.summary()
        self.assertEqual((summary["verdict"], summary["exit_status"]), ("PASS", 3))
        self.assertEqual(summary["files_not_written"], ["report.svg"])


class Grandchild(FaultSession):
    """A copy with a child of its own: a stop ends it too."""

    @staticmethod
    def words(name):
        if not os.path.exists(name):
            return []
        with open(name) as handle:
            return handle.read().split()

    def test_stop_ends_a_copys_own_child(self):
        prefix = launcher_args()
        launcher = os.path.join(options()["fixtures"], "with-grandchild")
        if prefix:
            launcher += " " + prefix[0].split("=", 1)[1]
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                out_folder = os.path.join(self.folder, sig.name)
                session = self.start_in(out_folder, "memory", "--copies", "1", "--seconds", "5",
                                        launcher=["--launcher=" + launcher])
                self.wait_for_text(os.path.join(out_folder, "logInt1.txt"), " Tests\n", timeout=180)
                grandchildren = os.path.join(out_folder, "grandchildren.txt")
                self.assertTrue(wait_until(lambda: len(self.words(grandchildren)) == 2))
                session.send_signal(sig)
                out, _ = session.communicate(timeout=60)
                self.assertEqual(session.returncode, 130, out + self.stderr())
                pids = self.words(grandchildren)
                self.assertTrue(wait_until(lambda: not any(process_running(pid) for pid in pids), timeout=30),
                                "a copy's own child outlived the stop")

# Profiles of the scripted firmware tool: "seconds temperature MHz flags", from the tool's
# first question on (the session's start, within a few milliseconds).
# Capped from 3 s to 8 s: long enough that a loaded machine's late samples still see it.
CAPPED = "0 50.0 1500 0x0\n3 66.0 1200 0x20002\n8 58.0 1500 0x20000\n"
SAGGED = "0 50.0 1500 0x10000\n"
# Rising through the soft limit to 81 C at 9 s, then cooling to rest.
HEATING = ("0 45.0 1500 0x0\n5 62.0 1500 0x0\n7 74.0 1200 0x80008\n9 81.0 600 0xE000E\n11 52.0 1500 0xE0000\n"
           "12 46.0 1500 0xE0000\n")
STATUS = (r" (idle|cool-down|memory \(1 of 1\))  \d+:\d\d elapsed  \d+:\d\d left  \d+\.\d C  \d+ MHz  "
          r"(ok|capped|[a-z, -]+)(  \d+ MB/s)?")


class ScriptedBoard(SessionTest):
    """Sessions on a board whose firmware tool follows a scripted profile over time."""

    def board(self, name, profile):
        tools = os.path.join(self.folder, name + "-tools")
        os.mkdir(tools)
        shutil.copy(os.path.join(options()["fixtures"], "scripted-vcgencmd"), os.path.join(tools, "vcgencmd"))
        with open(os.path.join(tools, "profile"), "w") as handle:
            handle.write(profile)
        return dict(os.environ, PATH=tools + ":" + os.environ["PATH"])

    def start_on(self, name, profile, *args, **popen):
        out = os.path.join(self.folder, name)
        # The front-end's questions wait for the scripted tool as long as a test may take,
        # unless the test sets the limit itself: on a loaded machine, under an emulator most
        # of all, an answer may come later than a board's tool is given.
        patience = [] if "--tool-time-limit" in args else PATIENT_TOOL
        command = self.command(boardsuite(), list(args) + ["--out", out] + launcher_args() + patience)
        streams = dict(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        streams.update(popen)
        return subprocess.Popen(command, cwd=self.folder, text=True, env=self.board(name, profile), **streams)

    def set_profile(self, name, profile):
        """The board's profile from now on, put in place whole."""
        path = os.path.join(self.folder, name + "-tools", "profile")
        with open(path + ".new", "w") as handle:
            handle.write(profile)
        os.rename(path + ".new", path)

    def samples_of(self, name):
        with open(os.path.join(self.folder, name, "samples.csv"), newline="", encoding="utf-8") as handle:
            return list(csv.DictReader(handle))

    def summary_of(self, name):
        with open(os.path.join(self.folder, name, "summary.json"), encoding="utf-8") as handle:
            return json.load(handle)


class Outcomes(ScriptedBoard):
    def test_throttling_fail_on_and_the_supply(self):
        memory = ["memory", "--copies", "1", "--seconds", "1"]
        cases = [("capped", CAPPED, [], 0, "PASS-THROTTLED"),
                 ("not-asked", CAPPED, ["--fail-on", "throttled,soft-limit"], 0, "PASS-THROTTLED"),
                 ("fail-on-capped", CAPPED, ["--fail-on", "capped"], 1, "FAIL"),
                 ("sagged", SAGGED, [], 0, "PASS"),
                 ("fail-on-any", SAGGED, ["--fail-on", "any"], 1, "FAIL")]
        # Side by side: each is as long as its copy's twelve timed tests.
        sessions = [(case, self.start_on(case[0], case[1], *(memory + case[2]))) for case in cases]
        for (name, _, _, status, word), session in sessions:
            with self.subTest(name):
                out, err = session.communicate(timeout=300)
                self.assertEqual(session.returncode, status, out + err)
                last = out.splitlines()[-1]
                samples = "".join("\n%(seconds)s %(throttled)s %(phase)s" % row for row in self.samples_of(name))
                self.assertTrue(last.startswith(" Verdict: %s" % word), last + samples)
                summary = self.summary_of(name)
                self.assertEqual((summary["verdict"], summary["exit_status"]), (word, status))
                if name == "capped":
                    self.assertRegex(last, r"^ Verdict: PASS-THROTTLED: throttled for 0:0[4-6] of the load's 0:\d\d: "
                                           r"frequency capped 0:0[4-6]$", samples)
                    self.assertAlmostEqual(summary["throttling"]["load_seconds_by_flag"]["frequency capped"], 5, delta=1.1,
                                           msg=samples)
                    # The profile's clock starts at the tool's first question, which comes no
                    # later than the monitor's first sample (under an emulator, seconds after
                    # the session's start) and may come a little before the session's clock
                    # starts: the first throttled sample is from just before the profile's
                    # 3 s to within an interval of each (the sampler's answer, the monitor's
                    # sample) of that first sample's time plus 3 s.
                    first = summary["cooling"]["first_throttle_seconds"] + summary["phases"]["load"]["from_seconds"]
                    first_sample = float(self.samples_of(name)[0]["seconds"])
                    self.assertGreaterEqual(first, 3 - 1.5)
                    self.assertLessEqual(first, first_sample + 3 + 2 * 1 + 1)
                if name == "fail-on-capped":
                    self.assertIn(": --fail-on: frequency capped 0:0", last)
                if name == "sagged":
                    self.assertEqual(last, " Verdict: PASS: under-voltage seen (since boot): a supply problem, the power"
                                           " supply or its cable gives too little")
                if name == "fail-on-any":
                    self.assertEqual(last, " Verdict: FAIL: --fail-on: under-voltage seen (since boot)")


class TemperatureLimit(ScriptedBoard):
    def test_limit_stops_the_load_and_the_cooling_figures_follow_the_profile(self):
        session = self.start_on("limit", HEATING, "memory", "--copies", "1", "--seconds", "5", "--idle", "3s",
                                "--cooldown", "6s", "--max-temp", "80", "--status-every", "1h")
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 1, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: the temperature limit of 80.0 C was reached at "
                                               r"0:\d\d into the load \(\d\d:\d\d:\d\d UTC\), 81.0 C: the load was stopped$")
        self.assertEqual(left_running(os.path.join(self.folder, "limit")), [])
        summary = self.summary_of("limit")
        phases = summary["phases"]
        load_from, load_to = phases["load"]["from_seconds"], phases["load"]["to_seconds"]
        with open(os.path.join(self.folder, "limit", "samples.csv"), newline="", encoding="utf-8") as handle:
            rows = list(csv.DictReader(handle))
        first_sample = float(rows[0]["seconds"])

        def follows_profile(value, at, lag, what):
            # The profile's clock starts at the tool's first question, which comes no later
            # than the monitor's first sample (seconds after the session's start under an
            # emulator) and may come a little before the session's clock starts (the
            # front-end's first questions): from just before the profile's time to lag
            # intervals of sampling after it, counted from that first sample.
            self.assertGreaterEqual(value, at - 1.5, what)
            self.assertLessEqual(value, at + lag + first_sample + 1, what)

        self.assertAlmostEqual(phases["idle"]["to_seconds"] - phases["idle"]["from_seconds"], 3, delta=0.5)
        follows_profile(summary["limit"]["reached_at_seconds"], 9, 1, "limit reached")
        self.assertEqual(summary["limit"]["reached_c"], 81.0)
        # At once: before the test the copy was in (5 s) could end by itself; its end
        # takes longer than a moment on a busy machine under an emulator.
        self.assertGreaterEqual(load_to, summary["limit"]["reached_at_seconds"])
        self.assertLess(load_to - summary["limit"]["reached_at_seconds"], 5, "the load stopped at once")
        self.assertAlmostEqual(phases["cooldown"]["to_seconds"] - load_to, 6, delta=1.0)
        copy, = summary["copies"]
        self.assertLess(copy["passes"], 12)
        self.assertTrue(copy["problems"][0].startswith("was stopped by the temperature limit after "), copy)
        cooling = summary["cooling"]
        self.assertEqual((cooling["idle_c"], cooling["peak_c"], cooling["full_clock_mhz"]), (45.0, 81.0, 1500))
        follows_profile(cooling["peak_at_seconds"] + load_from, 9, 1, "peak")
        # A monitor sample takes the sampler's answer before it: an interval of each.
        follows_profile(cooling["first_throttle_seconds"] + load_from, 7, 2, "first throttle")
        follows_profile(cooling["cooldown_seconds"] + load_to, 12, 1, "cooled down")
        self.assertLess(cooling["full_clock_share"], 1)
        self.assertIn("\n   idle                   45.0 C   median of the idle phase\n", out)
        phase_order = [row["phase"] for row in rows]
        self.assertEqual(sorted(set(phase_order), key=phase_order.index), ["idle", "load", "cooldown"])
        self.assertEqual(phase_order, sorted(phase_order, key=["idle", "load", "cooldown"].index))
        self.assertTrue(all((row["stage"] == "memory") == (row["phase"] == "load") for row in rows[1:-1]
                            if row["stage"] or row["phase"] != "load"), rows)
        self.assertGreaterEqual(sum(1 for row in rows if row["stage"] == "memory"), 3)


class LiveStatus(ScriptedBoard):
    def test_terminal_pipe_and_quiet(self):
        import pty
        memory = ["memory", "--copies", "1", "--seconds", "1"]
        main_end, terminal = pty.openpty()
        on_terminal = self.start_on("terminal", CAPPED, *memory, stdout=terminal)
        os.close(terminal)
        piped = self.start_on("piped", CAPPED, *memory, "--status-every", "2s")
        quiet = self.start_on("quiet", CAPPED, *memory, "--quiet")
        shown = b""
        while True:
            try:
                more = os.read(main_end, 65536)
            except OSError:  # the terminal's other end is closed
                break
            if not more:
                break
            shown += more
        os.close(main_end)
        on_terminal.wait(timeout=300)
        self.assertEqual(on_terminal.returncode, 0, on_terminal.stderr.read())
        screen = shown.decode()
        # Rewritten in place at every sample: one line taken back and written anew.
        updates = re.findall("\r\x1b\\[K(" + STATUS + ")", screen)
        self.assertGreaterEqual(len(updates), 8, screen)
        self.assertTrue(any(update[0].startswith(" memory (1 of 1)") and "  capped" in update[0] for update in updates),
                        screen)
        self.assertTrue(any(update[0].endswith(" MB/s") for update in updates), screen)
        self.assertTrue(any("  ok" in update[0] for update in updates), screen)
        self.assertRegex(screen, r"\r\x1b\[K\r?\n boardsuite memory on ", "the status line is taken away first")
        self.assertTrue(screen.rstrip().splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), screen)

        out, err = piped.communicate(timeout=300)
        self.assertEqual(piped.returncode, 0, out + err)
        self.assertNotIn("\r", out)
        self.assertNotIn("\x1b", out)
        plain = [line for line in out.splitlines() if re.fullmatch(STATUS, line)]
        self.assertGreaterEqual(len(plain), 4, out)
        clock = [re.search(r"(\d+):(\d\d) elapsed", line).groups() for line in plain]
        elapsed = [60 * int(minutes) + int(seconds) for minutes, seconds in clock]
        # Every 2 s, not at every sample (elapsed times are rounded to the second).
        self.assertTrue(all(b - a >= 1 for a, b in zip(elapsed, elapsed[1:])), plain)
        self.assertLessEqual(len(plain), elapsed[-1] / 2 + 1, plain)

        out, err = quiet.communicate(timeout=300)
        self.assertEqual(quiet.returncode, 0, out + err)
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertTrue(out.startswith(" Verdict: PASS-THROTTLED: throttled for "), out)


# Debian's interpreter, where python3-prometheus-client lies (the tests' own may be another).
DEBIAN_PYTHON = "/usr/bin/python3"
METRICS = {"boardsuite_verdict", "boardsuite_errors_total", "boardsuite_temperature_celsius",
           "boardsuite_peak_temperature_celsius", "boardsuite_arm_clock_hertz", "boardsuite_throttled_flags",
           "boardsuite_throttled_seconds_total", "boardsuite_pass_speed", "boardsuite_last_run_timestamp_seconds"}
# What an ended session leaves: nothing that reads as the board's state now.
END_OF_RUN = {"boardsuite_verdict", "boardsuite_errors_total", "boardsuite_peak_temperature_celsius",
              "boardsuite_throttled_seconds_total", "boardsuite_last_run_timestamp_seconds"}


class LiveOutputs(ScriptedBoard):
    """The Prometheus textfile and the sample stream, read while the session runs."""

    def test_metrics_and_samples_while_it_runs(self):
        metrics = os.path.join(self.folder, "textfile", "boardsuite.prom")
        os.mkdir(os.path.dirname(metrics))
        stop = os.path.join(self.folder, "reader-stop")
        reader = subprocess.Popen([DEBIAN_PYTHON, os.path.join(os.path.dirname(__file__), "prometheus_reader.py"),
                                   metrics, stop], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            session = self.start_on("live", CAPPED, "memory", "--copies", "1", "--seconds", "1", "--label",
                                    'rack "7"\\left', "--status-every", "1s", "--prometheus", metrics,
                                    "--samples-jsonl", "-")
            lines = []
            for line in session.stdout:
                lines.append((line, session.poll() is None))
            err = session.stderr.read()
            session.wait(timeout=300)
        finally:
            open(stop, "w").close()
            read, complaints = reader.communicate(timeout=60)
        self.assertEqual(session.returncode, 0, err)
        self.assertEqual(reader.returncode, 0, complaints)

        # Standard output is the stream alone; the console, its verdict last, is on standard error.
        samples = [json.loads(line) for line, _ in lines]
        # The kernel's lines, where the machine's kernel said something meanwhile, are not samples.
        samples = [sample for sample in samples if "kernel" not in sample]
        self.assertTrue(lines[0][1], "the first sample came while the session ran")
        self.assertTrue(err.splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), err)
        self.assertRegex(err, r"\n memory \(1 of 1\)  ")
        seconds = [sample["seconds"] for sample in samples]
        self.assertEqual(seconds, sorted(set(seconds)), "seconds increase")
        rows = self.samples_of("live")
        self.assertEqual(len(samples), len(rows))
        self.assertEqual(seconds, [float(row["seconds"]) for row in rows])
        # The same rows: null where samples.csv has an empty field (0 for a clock not measured).
        for sample, row in zip(samples, rows):
            temperature, flags = sample["temperature"], sample["flags"]
            self.assertEqual((sample["phase"], sample["stage"] or "", "" if temperature is None else "%.1f" % temperature,
                              str(sample["clock"] or 0), "" if flags is None else "0x%X" % flags),
                             (row["phase"], row["stage"], row["temperature_c"], row["arm_mhz"], row["throttled"]))
        for sample in samples:
            self.assertEqual(set(sample), {"seconds", "phase", "stage", "temperature", "clock", "flags", "input_volts",
                                           "power_watts", "core_volts", "fan_rpm", "copies"})
        self.assertIn(0x20002, [sample["flags"] for sample in samples])
        self.assertEqual({sample["temperature"] for sample in samples} - {50.0, 66.0, 58.0}, set())
        speeds = [sample["copies"][0]["speed"] for sample in samples if sample["copies"]]
        self.assertTrue(any(speed is not None for speed in speeds), samples)
        self.assertEqual({copy["unit"] for sample in samples for copy in sample["copies"]} - {""}, {"MB/s"})

        # Every read of the metrics parsed whole; it said "running" before the end, the verdict at it.
        found = json.loads(read)
        self.assertEqual(found["failures"], [])
        seen = found["seen"]
        self.assertGreaterEqual(len(seen), 2, found)
        # The kernel's lines where its log is read (root here), else none.
        kernel = {"boardsuite_kernel_lines_total"} if self.summary_of("live")["kernel"]["readable"] else set()
        self.assertTrue(any(view["verdict"] == [4.0] and set(view["names"]) == METRICS | kernel for view in seen[:-1]),
                        seen)
        last = seen[-1]
        self.assertEqual(last["verdict"], [1.0])
        self.assertEqual(set(last["names"]), END_OF_RUN | kernel)
        labels = [labels for labels in last["labels"] if "command" in labels]
        self.assertEqual(labels, [{"command": "memory", "label": 'rack "7"\\left'}])
        flags = {labels["flag"] for labels in last["labels"] if "flag" in labels}
        self.assertEqual(flags, {"under-voltage", "capped", "throttled", "soft-limit"})
        self.assertEqual(os.listdir(os.path.dirname(metrics)), ["boardsuite.prom"], "no temporary file is left")

    def test_live_values_follow_the_board(self):
        # On the tool's clock: the soft limit from 2 s, the clock capped too from 5 s, both
        # cleared at 10 s (their since-boot bits staying) as the board cools from its 74 C.
        profile = ("0 45.0 1500 0x0\n2 62.0 1200 0x80008\n5 74.0 1200 0xA000A\n10 50.0 1500 0xA0000\n")
        metrics = os.path.join(self.folder, "values.prom")
        stop = os.path.join(self.folder, "reader-stop")
        reader = subprocess.Popen([DEBIAN_PYTHON, os.path.join(os.path.dirname(__file__), "prometheus_reader.py"),
                                   metrics, stop], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            session = self.start_on("values", profile, "memory", "--copies", "1", "--seconds", "1", "--idle", "2s",
                                    "--cooldown", "6s", "--interval", "1", "--status-every", "1s",
                                    "--prometheus", metrics)
            out, err = session.communicate(timeout=300)
        finally:
            open(stop, "w").close()
            read, complaints = reader.communicate(timeout=60)
        self.assertEqual(session.returncode, 0, out + err)
        self.assertEqual(reader.returncode, 0, complaints)
        found = json.loads(read)
        self.assertEqual(found["failures"], [])
        seen = found["seen"]
        rows = "".join("\n%(seconds)s %(temperature_c)s %(throttled)s" % row for row in self.samples_of("values"))

        def value(view, name, flag=None):
            values = [sample[2] for sample in view["values"]
                      if sample[0] == name and (flag is None or sample[1].get("flag") == flag)]
            return values[0] if values else None

        running = [view for view in seen if view["verdict"] == [4.0]]
        self.assertTrue(running, seen)
        for flag, most in (("soft-limit", 8 + 2), ("capped", 5 + 2)):
            # A series may be left out until the firmware has answered.
            grown = [seconds for seconds in (value(view, "boardsuite_throttled_seconds_total", flag)
                                             for view in running) if seconds is not None]
            self.assertEqual(grown, sorted(grown), flag + rows)
            # Counted while it ran, not only at its end, and from the now bit alone.
            self.assertGreaterEqual(len(set(grown) - {0}), 2, "%s %s%s" % (flag, grown, rows))
            self.assertLessEqual(grown[-1], most, "%s %s%s" % (flag, grown, rows))
        for flag in ("under-voltage", "throttled"):
            self.assertEqual({value(view, "boardsuite_throttled_seconds_total", flag) for view in running} - {None},
                             {0}, flag)
        # The peak stays once the board has cooled.
        cooled = [view for view in running if value(view, "boardsuite_temperature_celsius") == 50.0
                  and value(view, "boardsuite_peak_temperature_celsius") is not None
                  and value(view, "boardsuite_throttled_flags") == 0xA0000]
        self.assertTrue(cooled, rows)
        self.assertEqual({value(view, "boardsuite_peak_temperature_celsius") for view in cooled}, {74.0}, rows)

        # The end counts the answers with each flag set now: 8 s and 5 s on the tool's clock,
        # within an interval or two of a late answer, not the session's rest after 10 s.
        last = seen[-1]
        self.assertEqual(last["verdict"], [1.0])
        ended = {flag: value(last, "boardsuite_throttled_seconds_total", flag)
                 for flag in ("under-voltage", "capped", "throttled", "soft-limit")}
        self.assertEqual((ended["under-voltage"], ended["throttled"]), (0, 0), ended)
        self.assertTrue(4 <= ended["soft-limit"] <= 8 + 2, "%s%s" % (ended, rows))
        self.assertTrue(2 <= ended["capped"] <= 5 + 2, "%s%s" % (ended, rows))
        self.assertEqual(value(last, "boardsuite_peak_temperature_celsius"), 74.0)

    def test_unwritable_metrics_are_said_once_and_the_session_goes_on(self):
        with self.full_disk() as full:
            metrics = os.path.join(full, "boardsuite.prom")
            session = self.start_on("unwritable", CAPPED, "memory", "--copies", "1", "--seconds", "1",
                                    "--status-every", "1s", "--prometheus", metrics)
            out, err = session.communicate(timeout=300)
            self.assertEqual(sorted(os.listdir(full)), ["filler"], "no temporary file is left")
        self.assertEqual(session.returncode, 3, out + err)
        # Named by its path, once, although every write of it failed.
        self.assertEqual(re.findall(r"(?m)^boardsuite: cannot write .*$", err),
                         ["boardsuite: cannot write %s: No space left on device" % metrics])
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), out)
        summary = self.summary_of("unwritable")
        self.assertEqual((summary["verdict"], summary["exit_status"]), ("PASS-THROTTLED", 3))


if __name__ == "__main__":
    main()
