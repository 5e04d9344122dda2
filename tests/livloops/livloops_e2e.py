"""livloops end to end: a reliability run of the program itself (its one long run), and
the brief build (10 ms per kernel when no S option is given) for default runs, the run
habits and the unopenable results file."""
import os
import re
import signal
import time

import suite_e2e
from suite_e2e import ProgramTest, options

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n"
BANNER = "L.L.N.L. 'C' KERNELS: MFLOPS   P.C.  VERSION 4.0\n\nOptimisation  vfpv4 32 Bit\n\n"
TITLE = r" #{53}\n\n Livermore Loops Benchmark vfpv4 32 Bit via C\+\+ " + DATE + r"\n"
# Repetitions, seconds and MFLOPS grow past their columns on a fast or disturbed machine;
# their two decimals keep the last two apart.
RESULT = re.compile(r"^(..) (...) x( *\d+) (..) (.{13}) ( *\d+\.\d\d)( *\d+\.\d\d) (....) (.{22}) (..)$", re.M)
# The OK column of a build that reproduces the standard checksums, by part.
OK_DIGITS = [
    [14, 13, 13, 13, 13, 12, 13, 12, 13, 13, 13, 7, 13, 12, 13, 16, 12, 12, 12, 11, 12, 13, 12, 16],
    [14, 13, 13, 13, 13, 12, 14, 12, 13, 13, 13, 9, 9, 12, 13, 16, 12, 12, 12, 12, 12, 13, 12, 16],
    [14, 13, 13, 13, 13, 12, 14, 12, 13, 13, 13, 9, 8, 11, 13, 16, 12, 12, 12, 12, 12, 13, 12, 16],
]
MINIMUM_AT = ["5.000000000000000e+02", "5.000000000000000e+01", "1.300000000000000e+01"]
NUMBER = r"[ \d.]"
SUMMARY = (r" MFLOPS for 24 loops\n(?:%s{7}){12}\n(?:%s{7}){12}\n\n"
           r" Overall Ratings\n Maximum Average Geomean Harmean Minimum\n(?:%s{8}){5}\n\n"
           % (NUMBER, NUMBER, NUMBER))


class LivloopsTest(ProgramTest):
    def assert_standard_results(self, console):
        """72 result lines in kernel order, each with the OK digits of a sound build."""
        rows = RESULT.findall(console)
        self.assertEqual(len(rows), 72, console)
        for index, row in enumerate(rows):
            part, kernel = divmod(index, 24)
            self.assertEqual(int(row[0]), kernel + 1, row)
            self.assertEqual(int(row[9]), OK_DIGITS[part][kernel], row)
            self.assertGreaterEqual(float(row[6]), 0.0, row)
        self.assertEqual([rows[24 * p + 23][8].strip() for p in range(3)], MINIMUM_AT)

    def assert_console_shape(self, console):
        self.assertTrue(console.startswith(BANNER + "Calculating outer loop overhead\n"), console[:300])
        for part in range(3):
            self.assertIn("Calibrating part %d of 3\n\nLoop count" % (part + 1), console)
        for span in (471, 90, 19):
            self.assertIn("                     Do Span   %4d\n\n" % span, console)
        self.assertRegex(console, r"\n                Overall\n\n(?:.*\n){10}"
                                  r"                     Do Span    167\n\n\n$")


class DefaultRun(LivloopsTest):
    def test_all_standard_checksums_and_the_comparison_at_the_end(self):
        # The brief build differs only in its seconds per kernel: the passes per
        # repetition, and so every checksum, are those of a default run. A second run
        # appends its own record.
        first = self.run_program(options()["brief"])
        self.assertEqual(first.status, 0, first.stderr)
        run = self.run_program(options()["brief"])
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        self.assert_console_shape(run.stdout)
        self.assert_standard_results(run.stdout)
        record = TITLE + SUMMARY + " Numeric results were as expected\n\n                      End of test " + DATE
        self.assertRegex(run.file("LoopsLog0.txt"), "^" + record + "\n" + record + "\n$")


class ReliabilityRun(LivloopsTest):
    def test_every_repetition_as_expected(self):
        # The one long run: S 1 is the shortest reliability run the program offers. It
        # waits for the program's end however busy the machine is; CTest's limit is the
        # backstop.
        run = self.run_program(options()["program"], "s", "1", "L", "4", timeout=None)
        self.assertEqual(run.status, 0, run.stderr)
        self.assert_console_shape(run.stdout)
        self.assert_standard_results(run.stdout)
        self.assertNotIn("ERRORS", run.stdout)
        self.assertRegex(run.file("LoopsLog4.txt"),
                         "^" + TITLE + r" Reliability test   1 seconds each loop x 24 x 3\n\n" +
                         "".join(r" Part %d of 3 start at %s\n" % (p, DATE) for p in (1, 2, 3)) +
                         " Numeric results were as expected\n\n" + SUMMARY +
                         "                      End of test " + DATE + "\n$")


class RunHabits(LivloopsTest):
    def test_closed_console_leaves_the_results_file_clean(self):
        run = self.run_without_stdout(options()["brief"])
        self.assertEqual(run.status, 0, run.stderr)
        self.assertRegex(run.file("LoopsLog0.txt"),
                         "^" + TITLE + SUMMARY + " Numeric results were as expected\n\n"
                         "                      End of test " + DATE + "\n$")

    def test_full_disk_is_said_and_ends_with_its_own_status(self):
        self.assert_results_kept_from_a_full_disk(options()["brief"], results="LoopsLog0.txt")

    def test_signal_ends_the_run_at_once_with_whole_lines(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                program = self.start_program(options()["program"], "S", "1", "L", str(sig))
                name = "LoopsLog%d.txt" % sig
                self.wait_for_text(name, " Part 1 of 3 start at ")
                time.sleep(0.5)  # into the kernels
                text = self.assert_ends_at_once(program, sig, name)
                self.assertNotIn("End of test", text)


class StartUpFailures(LivloopsTest):
    def test_results_file_that_cannot_be_opened(self):
        for typed in ("", "\n"):
            with self.subTest(typed=typed):
                run = self.run_program(options()["brief"], "L", "3", stdin=typed,
                                       prepare=lambda folder: os.makedirs(os.path.join(folder, "LoopsLog3.txt"),
                                                                          exist_ok=True))
                self.assertEqual(run.status, 0)
                self.assertEqual(run.stdout, BANNER + " Cannot open results file LoopsLog3.txt\n\n Press Enter\n")

    def test_results_file_in_place_of_a_link_fifo_or_device_is_refused(self):
        self.assert_results_file_refused(options()["brief"], results="LoopsLog0.txt",
                                         stdout=BANNER + " Cannot open results file LoopsLog0.txt\n\n Press Enter\n")


if __name__ == "__main__":
    suite_e2e.main()
