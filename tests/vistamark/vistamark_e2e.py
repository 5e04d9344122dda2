"""Vistamark end to end: a reliability run in a real X window under Xvfb, off screen on a
full disk, the benchmark's 16 tests and table, the start-up failures and Ctrl-C.

The texture pictures are copied from the program's folder into each run's folder."""
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import suite_e2e
from suite_e2e import ProgramTest, options

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n"
TEXTURES = ("opengl.raw", "benchmk.raw", "raspi.raw")
TEXTURE_BYTES = 128 * 128 * 3
HASH_HEADER = "\n" + "#" * 46 + "\n\n Vistamark 1.2, " + DATE + "\n"
CLOSING_NOTE = ("\nA new results file, Vistamark.txt,  will have been created in the same\n"
                "directory as the .BIN files, if one did not already exist.\n\n")
# The software renderer's threads, held to two so that tests side by side share the cores.
RENDERER = {"LP_NUM_THREADS": "2"}


def test_lines(count, seconds):
    return "".join(r" Test %2d  %s\.\d\d seconds, [ \d]{3,}\.\d\d FPS\n" % (n, seconds) for n in range(1, count + 1))


def environment(**settings):
    """This process's environment without any display, with the renderer's limit and
    the given settings; a setting of None removes the variable."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "EGL_PLATFORM")}
    env.update(RENDERER)
    for name, value in settings.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


OFF_SCREEN = {"EGL_PLATFORM": "surfaceless"}


def with_textures(*changes):
    """A prepare step: the three pictures in the folder, then the changes (name, bytes or
    None for no file)."""
    def prepare(folder):
        source = os.path.dirname(options()["program"])
        for name in TEXTURES:
            shutil.copy(os.path.join(source, name), folder)
        for name, content in changes:
            os.remove(os.path.join(folder, name))
            if content is not None:
                with open(os.path.join(folder, name), "wb") as handle:
                    handle.write(content)
    return prepare


class VistamarkTest(ProgramTest):
    def run_vistamark(self, *args, env, prepare=None, timeout=600):
        # suite_e2e adds env to this process's; here the whole environment is given.
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(env)
        try:
            return self.run_program(options()["program"], *args, prepare=prepare or with_textures(),
                                    timeout=timeout)
        finally:
            os.environ.clear()
            os.environ.update(saved)


class XvfbScreen:
    """An X server of its own with its screen in a file (XWD format) that can be read."""

    def __init__(self, width=640, height=480):
        self.folder = tempfile.TemporaryDirectory(prefix="vistamark-x-")
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-fbdir", self.folder.name],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.display = ":" + numbers.readline().strip()

    def pixel(self, x, y):
        """(red, green, blue) of the screen at x, y."""
        with open(os.path.join(self.folder.name, "Xvfb_screen0"), "rb") as handle:
            data = handle.read()
        fields = struct.unpack(">25I", data[:100])
        header_size, bits_per_pixel, bytes_per_line, colours = fields[0], fields[11], fields[12], fields[19]
        at = header_size + colours * 12 + y * bytes_per_line + x * bits_per_pixel // 8
        blue, green, red = data[at], data[at + 1], data[at + 2]
        return red, green, blue

    def close(self):
        self.server.terminate()
        self.server.wait()
        self.folder.cleanup()


def tunnel_colour(rgb):
    red, green, blue = rgb
    return (red >= 250 and blue == 0 and 60 <= green <= 230) or (red == 0 and blue >= 250 and 60 <= green <= 230) or \
        (red == 0 and blue == 0 and green >= 100)


class OnScreen(VistamarkTest):
    def test_reliability_run_of_a_minute_in_an_x_window_at_the_top_left(self):
        if shutil.which("Xvfb") is None:
            self.skipTest("Xvfb is not installed (scripts/install-deps.sh installs it)")
        screen = XvfbScreen()
        self.addCleanup(screen.close)
        env = environment(DISPLAY=screen.display)
        seen = {}

        def watch(folder):
            with_textures()(folder)

        process = None
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(env)
        try:
            watch(self.folder)
            process = subprocess.Popen([options()["program"], "R", "1", "W", "160", "H", "120"], cwd=self.folder,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        # While the second test runs, the window shows the textured scene with its tunnel
        # in the top-left 160 x 120 pixels, and nothing of it lies beyond.
        console = process.stdout.readline()
        while " Test  1" not in console:
            line = process.stdout.readline()
            self.assertNotEqual(line, "", console)
            console += line
        inside = [screen.pixel(x, y) for x in range(0, 160, 4) for y in range(0, 120, 4)]
        outside = [screen.pixel(x, y) for x in range(168, 640, 8) for y in range(0, 480, 8)] + \
                  [screen.pixel(x, y) for x in range(0, 160, 8) for y in range(128, 480, 8)]
        seen["inside"] = sum(tunnel_colour(p) for p in inside)
        seen["outside"] = sum(tunnel_colour(p) for p in outside)
        rest, errors = process.communicate(timeout=600)
        console += rest
        self.assertEqual(process.returncode, 0, errors)
        self.assertGreater(seen["inside"], len(inside) // 10, seen)
        self.assertEqual(seen["outside"], 0, seen)
        self.assertRegex(console, "^ Reliability Mode 15 Tests of 4 Seconds\n\n Start Time " + DATE + "\n" +
                         test_lines(15, " {3}4") + "\n Run Time  6\\d\\.\\d\\d seconds,   " + DATE + "\n"
                         "      Screen Pixels 160 Wide 120 High\n" + re.escape(CLOSING_NOTE) + "$")
        with open(os.path.join(self.folder, "Vistamark.txt"), encoding="latin-1") as handle:
            record = handle.read()
        self.assertRegex(record, "^" + HASH_HEADER + " Reliability Mode 15 Tests of 4 Seconds\n\n" +
                         test_lines(15, " {3}4") + "\n      Screen Pixels 160 Wide 120 High\n"
                         "      End Time " + DATE + "\n\n$")


class OffScreenFullDisk(VistamarkTest):
    def test_off_screen_run_whose_results_file_fills_the_disk_ends_with_status_3(self):
        disk = tempfile.mkdtemp(prefix="vistamark-full-")
        self.addCleanup(os.rmdir, disk)
        # Room for the pictures and a few blocks more, which a filler then takes.
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=160k", "tmpfs", disk],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("a tmpfs cannot be mounted here (needs root)")
        self.addCleanup(subprocess.run, ["umount", disk])
        with_textures()(disk)
        try:
            with open(os.path.join(disk, "filler"), "wb") as filler:
                while True:
                    filler.write(b"\0" * 4096)
                    filler.flush()
        except OSError:
            pass
        self.folder = disk
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(environment(**OFF_SCREEN))
        try:
            completed = subprocess.run([options()["program"], "R", "1", "W", "96", "H", "64"], cwd=disk,
                                       capture_output=True, text=True, timeout=600)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        for name in os.listdir(disk):
            os.remove(os.path.join(disk, name))
        self.assertEqual(completed.returncode, 3, completed.stderr)
        self.assertEqual(completed.stderr, "Vistamark: cannot write Vistamark.txt: No space left on device\n")
        # The run itself went on to its end, off screen.
        self.assertRegex(completed.stdout, test_lines(15, " {3}4") + "\n Run Time .*\n"
                         "      Screen Pixels 96 Wide 64 High\n")


class Benchmark(VistamarkTest):
    def test_sixteen_tests_of_ten_seconds_and_the_table(self):
        run = self.run_vistamark("W", "64", "H", "48", env=environment(**OFF_SCREEN))
        self.assertEqual(run.status, 0, run.stderr)
        rate = r"[ \d]{4,}\.\d\d"
        table = (r"           --------- Frames Per Second --------\n"
                 r" Triangles WireFrame   Shaded  Shaded\+ Textured\n\n" +
                 "".join(r"%s    %s  %s  %s  %s\n" % (re.escape(row), rate, rate, rate, rate)
                         for row in ("    900+", "   9000+", "  18000+", "  36000+")) +
                 r"\n      Screen Pixels 64 Wide 48 High\n")
        self.assertRegex(run.stdout, "^ Start Time " + DATE + "\n" + test_lines(16, "  1\\d") +
                         r"\n Run Time 1[67]\d\.\d\d seconds,   " + DATE + "\n" + table + re.escape(CLOSING_NOTE) + "$")
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + test_lines(16, "  1\\d") + table +
                         "\n      End Time " + DATE + "\n\n$")


class Failures(VistamarkTest):
    def expect_texture_failure(self, prepare, message):
        run = self.run_vistamark("R", "1", "W", "64", "H", "48", env=environment(**OFF_SCREEN), prepare=prepare)
        self.assertEqual(run.status, 1, run.stderr)
        self.assertRegex(run.stdout, "^ Reliability Mode 15 Tests of 4 Seconds\n\n Start Time " + DATE + "\n" +
                         re.escape(message) + "\n$")
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER +
                         " Reliability Mode 15 Tests of 4 Seconds\n\n$")

    def test_missing_texture_file(self):
        self.expect_texture_failure(with_textures(("raspi.raw", None)), " Cannot open file raspi.raw")

    def test_texture_file_one_byte_short(self):
        self.expect_texture_failure(with_textures(("opengl.raw", b"\x80" * (TEXTURE_BYTES - 1))),
                                    " Error reading opengl.raw")

    def test_results_file_that_cannot_be_opened(self):
        def prepare(folder):
            with_textures()(folder)
            os.mkdir(os.path.join(folder, "Vistamark.txt"))
        run = self.run_vistamark(env=environment(**OFF_SCREEN), prepare=prepare)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, "Cannot open results file \n\n")

    def test_no_display_stops_at_the_failed_check(self):
        run = self.run_vistamark("W", "64", "H", "48", env=environment())
        self.assertEqual(run.status, -signal.SIGABRT, run.stderr)
        self.assertRegex(run.stderr, r"VistamarkR:\d+: init: Assertion `(state->display!=\(\(EGLDisplay\)0\)|"
                         r"\(\(EGLBoolean\)0\) != result|state->context!=\(\(EGLContext\)0\)|success >= 0|"
                         r"state->surface != \(\(EGLSurface\)0\))' failed\.")
        self.assertRegex(run.file("Vistamark.txt"), "^" + HASH_HEADER + "$")

    def test_ctrl_c_ends_the_run_at_once_keeping_whole_lines(self):
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(environment(**OFF_SCREEN))
        try:
            with_textures()(self.folder)
            process = subprocess.Popen([options()["program"], "R", "1", "W", "64", "H", "48"], cwd=self.folder,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        while " Test  1" not in process.stdout.readline():
            pass
        process.send_signal(signal.SIGINT)
        started = time.monotonic()
        process.communicate(timeout=60)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(process.returncode, -signal.SIGINT)
        record = open(os.path.join(self.folder, "Vistamark.txt"), encoding="latin-1").read()
        self.assertRegex(record, "^" + HASH_HEADER + " Reliability Mode 15 Tests of 4 Seconds\n\n(" +
                         test_lines(1, " {3}4") + ")+$")


if __name__ == "__main__":
    suite_e2e.main()
