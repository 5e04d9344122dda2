"""storestress end to end: a small complete run, the start-up stops, a results file that
cannot be written, and Ctrl-C's sibling SIGTERM in the middle of reading."""
import os
import re
import shlex
import signal
import subprocess
import time

import suite_e2e
from suite_e2e import ProgramTest, options

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n"
SECONDS = r"[ \d]{3}\d\.\d\d"


def text_of(name):
    with open(name, encoding="latin-1") as handle:
        return handle.read()


def data_files(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("ztestz"))


def body(hashes, folder):
    """What console and results file share after the hash line, for M 1 P 4 R 2 S 1."""
    files = "".join(r" File %d    0\.50 MB written in %s seconds \n" % (n, SECONDS) for n in range(1, 5))
    return (r"\n #{%d}\n\n\n(?: .*\n)*\n" % hashes +
            r" Current Directory Path: \n %s\n" % re.escape(folder) +
            r" Total MB [ \d]{6}\d, Free MB [ \d]{6}\d, Used MB [ \d]{6}\d\n"
            r"\n Linux Storage Stress Test for ARM v2\.0, " + DATE + r"\n"
            r" File size    0\.50 MB x 4 files, minimum reading time  0\.0 minutes\n\n" + files +
            r"\n\n         Total %s seconds, Elapsed %s seconds\n" % (SECONDS, SECONDS) +
            r"\n              Start Reading " + DATE + r"\n"
            r"\n            Start Repeat Read " + DATE + r"\n"
            r" Passes in 1 second\(s\) for each of 4 blocks of 64KB:\n\n"
            r"(?: [ \d]{5}\d){4}\n"
            r"\n \d+ read passes of 64KB blocks in [ \d]{4}\d\.\d\d minutes\n"
            r"\n  No errors found during reading tests\n")


class CompleteRun(ProgramTest):
    def test_small_run_writes_reads_checks_and_removes_its_files(self):
        run = self.run_program(options()["program"], "M", "1", "P", "4", "R", "2", "S", "1")
        self.assertEqual(run.status, 1, run.stderr)
        folder = os.path.realpath(self.folder)
        self.assertRegex(run.stdout, "^\n" + body(42, folder) + "\n$")
        self.assertRegex(run.file("IOlog0.txt"), "^" + body(63, folder) + "\n              End of test " + DATE + "\n$")
        self.assertEqual(data_files(self.folder), [])
        self.assertEqual(run.stderr, "")


class EarlyStops(ProgramTest):
    def test_results_file_that_cannot_be_opened(self):
        run = self.run_program(options()["program"], "L", "3",
                               prepare=lambda folder: os.mkdir(os.path.join(folder, "IOlog3.txt")))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, " Cannot open results file \n\n Press Enter\n")

    def test_not_enough_free_space_with_input_closed(self):
        # Files of 3075000 MB each; end of input answers the wait.
        run = self.run_program(options()["program"], "R", "300000")
        self.assertEqual(run.status, 0, run.stderr)
        self.assertTrue(run.stdout.endswith(" Exit - Not Enough Free Space\n\n Press Enter\n"), run.stdout)
        self.assertTrue(run.file("IOlog0.txt").endswith(" Exit - Not Enough Free Space\n\n"))
        self.assertEqual(data_files(self.folder), [])

    def test_results_file_that_cannot_be_written(self):
        run = self.run_program(options()["program"], "D", "P", "1",
                               prepare=lambda folder: os.symlink("/dev/full", os.path.join(folder, "IOlog0.txt")))
        self.assertEqual(run.status, 3, run.stdout)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertIn("cannot write IOlog0.txt", run.stderr)
        self.assertIn(" File 4    1.00 MB written in ", run.stdout)
        self.assertEqual(data_files(self.folder), [])


class Interrupted(ProgramTest):
    def test_sigterm_while_reading_ends_at_once_with_whole_lines(self):
        command = shlex.split(options().get("run-prefix", "")) + [options()["program"], "M", "5", "P", "8", "R", "4"]
        log = os.path.join(self.folder, "IOlog0.txt")
        process = subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                if os.path.exists(log) and "Start Reading" in text_of(log):
                    break
                time.sleep(0.05)
            time.sleep(0.3)
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, -signal.SIGTERM)
        text = text_of(log)
        self.assertIn("Start Reading", text)
        self.assertTrue(text.endswith("\n"), text[-200:])
        self.assertNotIn("End of test", text)


if __name__ == "__main__":
    suite_e2e.main()
