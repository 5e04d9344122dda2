"""Vistamark end to end: a reliability run in a real X window under Xvfb, the benchmark's
16 tests and table off screen, the start-up failures, and the run habits.

Most runs get the three texture pictures in their folder, copied from the build's data
folder (--data); the program would otherwise read that folder's own. Nothing of the
caller's display reaches the runs: each test says where it draws."""
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time

import suite_e2e
from suite_e2e import ProgramTest, options

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n"
TEXTURES = ("opengl.raw", "benchmk.raw", "raspi.raw")
TEXTURE_BYTES = 128 * 128 * 3
HASH_HEADER = "\n" + "#" * 46 + "\n\n Vistamark 1.2, " + DATE + "\n"
BANNER = " Reliability Mode 15 Tests of 4 Seconds\n\n"
CLOSING_NOTE = ("\nA new results file, Vistamark.txt,  will have been created in the same\n"
                "directory as the .BIN files, if one did not already exist.\n\n")
OFF_SCREEN = {"EGL_PLATFORM": "surfaceless"}
# A whole run ends with eglTerminate, which unloads Mesa's driver: what the driver still
# held can no longer be told from the program's own, so the leak check (sanitizer builds)
# is off for whole runs.
WHOLE_RUN = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
WHOLE_RUN_OFF_SCREEN = dict(OFF_SCREEN, **WHOLE_RUN)
# A reliability run of one minute, 15 tests of 4 s, in a small window.
SHORT_RUN = ("R", "1", "W", "96", "H", "64")

for name in ("DISPLAY", "WAYLAND_DISPLAY", "EGL_PLATFORM"):
    os.environ.pop(name, None)
# The software renderer draws in the program's own thread, so that a run takes one core
# and tests side by side share the machine.
os.environ["LP_NUM_THREADS"] = "0"
# Memory Mesa keeps to the end of the process is not the program's (sanitizer builds).
os.environ["LSAN_OPTIONS"] = "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "mesa_leaks.supp")


def test_lines(count):
    """count test lines, numbered from 1."""
    return "".join(r" Test %2d  [ \d]{2}\d\.\d\d seconds, [ \d]{3,}\.\d\d FPS\n" % n for n in range(1, count + 1))


RUN_TIME = r"\n Run Time [ \d]{2}\d\.\d\d seconds,   "


def assert_test_times(test, text, seconds):
    """Each test lasts past its time by the frame that crosses it, however long a frame
    takes on this machine (printed to the hundredth, so possibly as the time itself); the
    run time is their sum."""
    times = [float(t) for t in re.findall(r"^ Test +\d+ +(\d+\.\d\d) seconds", text, re.M)]
    test.assertTrue(times)
    for time in times:
        test.assertGreaterEqual(time, seconds, text)
    run_time = re.search(r"^ Run Time +(\d+\.\d\d) seconds", text, re.M)
    if run_time:
        test.assertAlmostEqual(float(run_time.group(1)), sum(times), delta=0.01 * len(times), msg=text)


def copy_textures(folder):
    source = options()["data"]
    for name in TEXTURES:
        shutil.copy(os.path.join(source, name), folder)


def with_textures(*changes):
    """A prepare step: the three pictures in the folder, then the changes (name, and the
    bytes it then holds, or None for no file)."""
    def prepare(folder):
        copy_textures(folder)
        for name, content in changes:
            os.remove(os.path.join(folder, name))
            if content is not None:
                with open(os.path.join(folder, name), "wb") as handle:
                    handle.write(content)
    return prepare


class XvfbScreen:
    """An X server of the test's own whose screen is kept in a file (XWD) that can be read."""

    def __init__(self, width=640, height=480):
        self.folder = tempfile.TemporaryDirectory(prefix="vistamark-x-")
        read_end, write_end = os.pipe()
        # -noreset: the server would start over whenever its last client leaves, and a
        # connection that comes meanwhile fails (Mesa's EGL then fails to initialise).
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset", "-fbdir", self.folder.name],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.display = ":" + numbers.readline().strip()

    def snapshot(self):
        """The screen as it is now: a function giving (red, green, blue) at x, y."""
        with open(os.path.join(self.folder.name, "Xvfb_screen0"), "rb") as handle:
            data = handle.read()
        fields = struct.unpack(">25I", data[:100])
        header_size, bits_per_pixel, bytes_per_line, colours = fields[0], fields[11], fields[12], fields[19]

        def pixel(x, y):
            at = header_size + colours * 12 + y * bytes_per_line + x * bits_per_pixel // 8
            blue, green, red = data[at], data[at + 1], data[at + 2]
            return red, green, blue
        return pixel

    def close(self):
        self.server.terminate()
        self.server.wait()
        self.folder.cleanup()


def picture_colours(name):
    source = os.path.join(options()["data"], name)
    with open(source, "rb") as handle:
        data = handle.read()
    return {tuple(data[i:i + 3]) for i in range(0, len(data), 3)}


def clear_colour(rgb):
    """The frame's clear colour (0.7, 1, 1), give or take the rounding."""
    red, green, blue = rgb
    return 178 <= red <= 179 and green == 255 and blue == 255


class OnScreen(ProgramTest):
    def test_reliability_run_of_a_minute_in_an_x_window_at_the_top_left(self):
        if shutil.which("Xvfb") is None:
            self.skipTest("Xvfb is not installed (scripts/install-deps.sh test installs it)")
        screen = XvfbScreen()
        self.addCleanup(screen.close)
        copy_textures(self.folder)
        process = self.start_program(options()["program"], "R", "1", "W", "160", "H", "120", text=True,
                                     env=dict(os.environ, DISPLAY=screen.display, **WHOLE_RUN))
        console = ""
        while " Test  1 " not in console:
            line = process.stdout.readline()
            if line == "":
                self.fail(console + process.stderr.read())
            console += line
        # While the second test runs, the window shows the textured scene in the top-left
        # 160 x 120 pixels (the clear colour, the cubes' picture), and nothing of it lies beyond.
        # How much of each shows depends on where the moving cubes and the tunnel are at a
        # moment, which a slow or busy machine shifts (one frame may cover the whole window):
        # a few snapshots over the test, together, must show both, in any share.
        inside, outside = [], []
        for _ in range(8):
            pixel = screen.snapshot()
            inside += [pixel(x, y) for x in range(0, 160, 4) for y in range(0, 120, 4)]
            outside += [pixel(x, y) for x in range(168, 640, 8) for y in range(0, 480, 8)] + \
                       [pixel(x, y) for x in range(0, 160, 8) for y in range(128, 480, 8)]
            time.sleep(0.5)
        cube_picture = picture_colours("raspi.raw")
        rest, errors = process.communicate(timeout=600)
        console += rest
        self.assertEqual(process.returncode, 0, errors)
        self.assertGreater(sum(map(clear_colour, inside)), 0)
        self.assertGreater(sum(p in cube_picture for p in inside), 0)
        self.assertEqual([p for p in outside if clear_colour(p) or p in cube_picture], [])
        self.assertRegex(console, "^" + BANNER + " Start Time " + DATE + "\n" + test_lines(15) +
                         RUN_TIME + DATE + "\n"
                         "      Screen Pixels 160 Wide 120 High\n" + re.escape(CLOSING_NOTE) + "$")
        assert_test_times(self, console, 4)
        with open(os.path.join(self.folder, "Vistamark.txt"), encoding="latin-1") as handle:
            record = handle.read()
        self.assertRegex(record, "^" + HASH_HEADER + BANNER + test_lines(15) +
                         "\n      Screen Pixels 160 Wide 120 High\n      End Time " + DATE + "\n\n$")


class Benchmark(ProgramTest):
    def test_sixteen_tests_of_ten_seconds_and_the_table(self):
        run = self.run_program(options()["program"], "W", "64", "H", "48", prepare=with_textures(),
                               env=WHOLE_RUN_OFF_SCREEN)
        self.assertEqual(run.status, 0, run.stderr)
        rate = r"[ \d]{4,}\.\d\d"
        table = (r"           --------- Frames Per Second --------\n"
                 r" Triangles WireFrame   Shaded  Shaded\+ Textured\n\n" +
                 "".join(r"%s    %s  %s  %s  %s\n" % (re.escape(row), rate, rate, rate, rate)
                         for row in ("    900+", "   9000+", "  18000+", "  36000+")) +
                 r"\n      Screen Pixels 64 Wide 48 High\n")
        self.assertRegex(run.stdout, "^ Start Time " + DATE + "\n" + test_lines(16) +
                         RUN_TIME + DATE + "\n" + table + re.escape(CLOSING_NOTE) + "$")
        assert_test_times(self, run.stdout, 10)
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + test_lines(16) + table +
                         "\n      End Time " + DATE + "\n\n$")
        # The table's rate of each test is the rate of its line.
        line_rates = re.findall(r"seconds, +(\d+\.\d\d) FPS", run.stdout)
        table_rates = [rate for row in re.findall(r"^ +\d+\+ +(.*)$", run.stdout, re.M) for rate in row.split()]
        self.assertEqual(line_rates, table_rates)


class StartUpFailures(ProgramTest):
    def lone_program(self):
        """A copy of the program in a folder with no data folder beside it."""
        folder = os.path.join(self.folder, "lone", "bin")
        os.makedirs(folder)
        return shutil.copy(options()["program"], folder)

    def expect_texture_failure(self, prepare, message):
        run = self.run_program(self.lone_program(), *SHORT_RUN, prepare=prepare, env=OFF_SCREEN)
        self.assertEqual(run.status, 1, run.stderr)
        self.assertRegex(run.stdout, "^" + BANNER + " Start Time " + DATE + "\n" + re.escape(message) + "\n$")
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + BANNER + "$")

    def test_missing_texture_file(self):
        self.expect_texture_failure(with_textures(("raspi.raw", None)), " Cannot open file raspi.raw")

    def test_texture_file_one_byte_short(self):
        self.expect_texture_failure(with_textures(("opengl.raw", b"\x80" * (TEXTURE_BYTES - 1))),
                                    " Error reading opengl.raw")

    def test_results_file_that_cannot_be_opened(self):
        def prepare(folder):
            copy_textures(folder)
            os.mkdir(os.path.join(folder, "Vistamark.txt"))
        run = self.run_program(options()["program"], prepare=prepare, env=OFF_SCREEN)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, "Cannot open results file \n\n")

    def test_results_file_in_place_of_a_link_fifo_or_device_is_refused(self):
        copy_textures(self.folder)
        self.assert_results_file_refused(options()["program"], results="Vistamark.txt",
                                         stdout="Cannot open results file \n\n", env=OFF_SCREEN)

    def test_no_display_stops_at_the_failed_check(self):
        # Neither a display server nor the off-screen platform: Mesa's display cannot be
        # initialised, and the check after eglInitialize says so.
        run = self.run_program(options()["program"], "W", "64", "H", "48", prepare=with_textures())
        self.assertEqual(run.status, -signal.SIGABRT, run.stderr)
        self.assertRegex(run.stderr, r"(^|\n)Vistamark: VistamarkR:\d+: init: "
                         r"Assertion `\(\(EGLBoolean\)0\) != result' failed\.\n")
        self.assertRegex(run.stdout, "^ Start Time " + DATE + "\n$")
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + "$")

    def test_window_too_large_for_the_display_stops_at_the_surface_check(self):
        # 32768 pixels do not fit the 16.16 source rectangle: no element, so no surface.
        run = self.run_program(options()["program"], "W", "32768", "H", "48", prepare=with_textures(),
                               env=OFF_SCREEN)
        self.assertEqual(run.status, -signal.SIGABRT, run.stderr)
        self.assertRegex(run.stderr, r"(^|\n)Vistamark: VistamarkR:\d+: init: "
                         r"Assertion `state->surface != \(\(EGLSurface\)0\)' failed\.\n")
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + "$")


class RunHabits(ProgramTest):
    def test_closed_console_leaves_the_results_file_whole(self):
        copy_textures(self.folder)
        run = self.run_program(options()["program"], *SHORT_RUN, env=WHOLE_RUN_OFF_SCREEN,
                               preexec_fn=lambda: os.close(1))
        self.assertEqual(run.status, 0, run.stderr)
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + BANNER + test_lines(15) +
                         "\n      Screen Pixels 96 Wide 64 High\n      End Time " + DATE + "\n\n$")
        assert_test_times(self, run.file("Vistamark.txt"), 4)

    def test_full_disk_is_said_once_and_the_run_ends_with_its_own_status(self):
        with self.full_disk() as folder:
            # Room for the pictures first, then the disk filled again.
            os.remove(os.path.join(folder, "filler"))
            copy_textures(folder)
            try:
                with open(os.path.join(folder, "filler"), "wb") as filler:
                    while True:
                        filler.write(b"\0" * 4096)
                        filler.flush()
            except OSError:
                pass
            run = self.run_program(options()["program"], *SHORT_RUN, cwd=folder, env=WHOLE_RUN_OFF_SCREEN)
        self.assertEqual(run.status, suite_e2e.WRITE_FAILED, run.stderr)
        self.assertEqual(run.stderr, "Vistamark: cannot write Vistamark.txt: No space left on device\n")
        # The run itself goes on to its end.
        self.assertRegex(run.stdout, test_lines(15) + "\n Run Time .*\n\n      Screen Pixels 96 Wide 64 High\n")
        assert_test_times(self, run.stdout, 4)

    def test_signal_ends_the_run_at_once_with_whole_lines(self):
        # In folders without pictures: the program draws with its data folder's.
        any_test_line = r" Test [ \d]\d  [ \d]{2}\d\.\d\d seconds, [ \d]{3,}\.\d\d FPS\n"
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                folder = os.path.join(self.folder, sig.name)
                os.mkdir(folder)
                program = self.start_program(options()["program"], *SHORT_RUN, cwd=folder,
                                             env=dict(os.environ, **OFF_SCREEN))
                self.wait_for_text("Vistamark.txt", " Test  1 ", folder=folder)
                record = self.assert_ends_at_once(program, sig, "Vistamark.txt", folder=folder)
                self.assertRegex(record, "^" + HASH_HEADER + BANNER + "(" + any_test_line + ")+$")
                assert_test_times(self, record, 4)


if __name__ == "__main__":
    suite_e2e.main()
