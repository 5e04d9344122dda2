"""storestress end to end: a small complete run, the start-up stops, a results file that
cannot be written, and the run habits: a closed console, a full disk, Ctrl-C and SIGTERM
while writing, while reading and at the prompt that offers to keep the data files."""
import os
import re
import select
import signal
import subprocess
import tempfile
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
    files = "".join(r" File %d    0\.50 MB written in %s seconds \n" % (n, SECONDS) for n in range(4))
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

    def test_results_file_in_place_of_a_link_fifo_or_device_is_refused(self):
        self.assert_results_file_refused(options()["program"], "P", "1", results="IOlog0.txt",
                                         stdout=" Cannot open results file \n\n Press Enter\n")

    def test_links_in_place_of_the_data_files_are_never_written_through(self):
        with tempfile.TemporaryDirectory(prefix="suite-outside-") as outside:
            disk = os.path.join(self.folder, "disk")
            os.mkdir(disk)
            targets = [os.path.join(outside, "target%d" % n) for n in range(4)]
            for n, target in enumerate(targets):
                with open(target, "w") as handle:
                    handle.write(" someone else's\n")
                os.symlink(target, os.path.join(disk, "ztestz1%d" % n))
            run = self.run_program(options()["program"], "F", disk, "L", "1", "P", "2", "R", "1", "M", "1")
            self.assertEqual(run.status, 0, run.stderr)
            self.assertTrue(run.stdout.endswith(" minutes\n\n"
                                                " Cannot open data file for writing\n\n\n Press Enter\n"), run.stdout)
            self.assertEqual(run.stderr, "storestress: %s/ztestz10 is a symbolic link: data files are never written "
                                         "through one\n" % disk)
            for target in targets:
                with open(target) as handle:
                    self.assertEqual(handle.read(), " someone else's\n")
            self.assertEqual([os.readlink(os.path.join(disk, "ztestz1%d" % n)) for n in range(4)], targets)

    def test_not_enough_free_space_with_input_closed(self):
        # Files of 3075000 MB each; end of input answers the wait.
        run = self.run_program(options()["program"], "R", "300000")
        self.assertEqual(run.status, 0, run.stderr)
        self.assertTrue(run.stdout.endswith(" Exit - Not Enough Free Space\n\n Press Enter\n"), run.stdout)
        self.assertTrue(run.file("IOlog0.txt").endswith(" Exit - Not Enough Free Space\n\n"))
        self.assertEqual(data_files(self.folder), [])

    def test_results_file_that_cannot_be_written(self):
        # The results file on a full disk, the data files in the test's folder.
        with self.full_disk() as full:
            run = self.run_program(options()["program"], "D", "P", "1", "F", self.folder, cwd=full)
        self.assertEqual(run.status, 3, run.stdout)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertIn("cannot write IOlog0.txt", run.stderr)
        self.assertIn(" File 3    1.00 MB written in ", run.stdout)
        self.assertEqual(data_files(self.folder), [])


def corrupt(name, word, value):
    """One word of the first block changed on disk, as a failing device would."""
    fd = os.open(name, os.O_WRONLY)
    try:
        os.pwrite(fd, value.to_bytes(4, "little"), 4 * word)
    finally:
        os.close(fd)


class RunHabits(ProgramTest):
    def test_closed_console_leaves_the_results_file_clean(self):
        run = self.run_without_stdout(options()["program"], "M", "1", "P", "4", "R", "2", "S", "1")
        self.assertEqual(run.status, 1, run.stderr)
        text = run.file("IOlog0.txt")
        self.assertEqual(text.count("Linux Storage Stress Test"), 1, text)
        self.assertIn("\n  No errors found during reading tests\n", text)
        self.assertIn(" End of test ", text)
        self.assertEqual(data_files(self.folder), [])

    def test_full_disk_is_said_and_ends_with_its_own_status(self):
        self.assert_results_kept_from_a_full_disk(options()["program"], "P", "1", results="IOlog0.txt")

    def test_disk_that_fills_in_the_middle_of_a_line_leaves_whole_lines(self):
        # The data files elsewhere; the disk fills while the pattern list is written.
        added = self.assert_whole_lines_kept_on_a_filling_disk(
            options()["program"], "D", "P", "112", "R", "1", "O", "F", self.folder, results="IOlog0.txt",
            cut_in="    111 ")
        self.assertTrue(added.endswith("\n    109       -33554433  FDFFFFFF    110       -67108865  FBFFFFFF\n"),
                        added[-200:])

    def test_signal_ends_the_run_at_once_and_removes_the_data_files(self):
        # Default sizes while writing: the signal comes long before the 656 MB are written.
        phases = (("writing", [], "ztestz%d0", None),
                  ("reading", ["M", "5", "P", "8", "R", "4"], "ztestz%d3", "Start Reading"))
        for sig in (signal.SIGINT, signal.SIGTERM):
            for phase, args, data_file, text in phases:
                with self.subTest(signal=sig.name, phase=phase):
                    log = "IOlog%d.txt" % sig
                    program = self.start_program(options()["program"], "L", str(sig), *args)
                    if text:
                        self.wait_for_text(log, text)
                        time.sleep(0.3)
                    else:
                        self.wait_for_file(data_file % sig)
                    record = self.assert_ends_at_once(program, sig, log)
                    self.assertNotIn("End of test", record)
                    self.assertEqual(data_files(self.folder), [])
                    if not text:
                        self.assertNotIn("Start Reading", record)
                    os.remove(os.path.join(self.folder, log))

    def test_ending_at_the_remove_prompt_keeps_the_data_files(self):
        # The prompt offers ending the program as the way to keep the files.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                log = "IOlog%d.txt" % sig
                program = subprocess.Popen(self.command(options()["program"], ["L", sig.value, "M", "1", "P", "4",
                                                                                "R", "2"]),
                                           cwd=self.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL)
                self.wait_for_text(log, "Start Reading")
                corrupt(os.path.join(self.folder, "ztestz%d2" % sig), 5, 1)
                self.read_until(program, b"Close Terminal To Keep Files")
                record = self.assert_ends_at_once(program, sig, log)
                program.stdin.close()
                self.assertIn(" file szzztestz2 word  5, data error was 00000001 expected 00000000\n", record)
                self.assertTrue(record.endswith("\n ERRORS found during reading tests, see above\n"), record[-300:])
                self.assertEqual(data_files(self.folder), ["ztestz%d%d" % (sig, n) for n in range(4)])
                for name in data_files(self.folder):
                    os.remove(os.path.join(self.folder, name))

    def wait_for_file(self, name, timeout=120):
        deadline = time.monotonic() + timeout
        while not os.path.exists(os.path.join(self.folder, name)):
            if time.monotonic() > deadline:
                self.fail("%s never appeared" % name)
            time.sleep(0.01)

    def read_until(self, process, text, timeout=120):
        """The console read until it shows the text (which needs no line end)."""
        seen = b""
        deadline = time.monotonic() + timeout
        while text not in seen:
            if time.monotonic() > deadline or process.poll() is not None:
                self.fail("the console never showed %r: %r" % (text, seen[-300:]))
            ready, _, _ = select.select([process.stdout], [], [], 0.1)
            if ready:
                seen += os.read(process.stdout.fileno(), 65536)
        return seen


if __name__ == "__main__":
    suite_e2e.main()
