"""intstress end to end: a default run, and the two start-up failures."""
import os
import re
import signal

import suite_e2e
from suite_e2e import ProgramTest, options, refuse_large_allocations

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n"
PATTERNS = ["00000000", "FFFFFFFF", "A5A5A5A5", "55555555", "33333333", "F0F0F0F0"]
NO_ERRORS = "\n                    No Errors Detected \n\n"
NUMBER = r"[ \d.]"


def pass_lines(log=0):
    return "".join(r" Log%2d Pass   1 Test%2d of 6, Pattern %s, [ \d]\d\.\d Secs,  %s{5}\d MB/S\n"
                   % (log, test, pattern, NUMBER) for test, pattern in enumerate(PATTERNS, 1))


def result_lines():
    return "".join(r" %2d %s{6}\d MB/sec  Pattern %s Result OK %s{9}\d passes\n"
                   % (test, NUMBER, pattern, NUMBER) for test, pattern in enumerate(PATTERNS, 1))


class DefaultRun(ProgramTest):
    def test_twelve_tests_of_a_second_without_errors(self):
        run = self.run_program(options()["program"])
        self.assertEqual(run.status, 0, run.stderr)
        banner = (r"  Integer Stress Test Linux/ARM A7 v1\.0 " + DATE + r"\n"
                  r"   8 KBytes Cache or RAM Space, 1 Seconds Per Test, 12 Tests\n\n")
        # The boot settings between the hash line and the title depend on the machine.
        self.assertRegex(run.stdout, "^\n\n #{46}\n\n(?: .*\n)*\n" + banner +
                         " Write/Read\n" + pass_lines() + re.escape(NO_ERRORS) +
                         " Read\n" + pass_lines() + re.escape(NO_ERRORS) +
                         "\n                    End at " + DATE + "\n$")
        self.assertRegex(run.file("logInt0.txt"), "^\n #{46}\n\n(?: .*\n)*\n" + banner +
                         " Write/Read\n" + result_lines() + " Read\n" + result_lines() +
                         "\n\n                   End at " + DATE + "\n$")
        self.assertNotIn("Type additional information", run.stdout)
        # No boot configuration on many machines: still no complaint.
        self.assertEqual(run.stderr, "")


class RunHabits(ProgramTest):
    def test_closed_console_leaves_the_results_file_clean(self):
        run = self.run_without_stdout(options()["program"])
        self.assertEqual(run.status, 0, run.stderr)
        text = run.file("logInt0.txt")
        self.assertEqual(text.count("Integer Stress Test"), 1, text)
        self.assertNotIn(" Pass   1 ", text)
        self.assertIn(" End at ", text)

    def test_full_disk_is_said_and_ends_with_its_own_status(self):
        self.assert_results_kept_from_a_full_disk(options()["program"], results="logInt0.txt")

    def test_disk_that_fills_in_the_middle_of_a_line_leaves_whole_lines(self):
        # Full after the first group's results, within the second group's heading.
        added = self.assert_whole_lines_kept_on_a_filling_disk(options()["program"], results="logInt0.txt",
                                                                cut_in=" Read")
        self.assertRegex(added, re.escape(" Write/Read\n") + result_lines() + "$")

    def test_signal_ends_the_run_at_once_with_whole_lines(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                program = self.start_program(options()["program"], "L", str(sig))
                self.wait_for_text("logInt%d.txt" % sig, " Write/Read\n")
                self.assert_ends_at_once(program, sig, "logInt%d.txt" % sig)


class StartUpFailures(ProgramTest):
    def test_area_that_cannot_be_allocated(self):
        # On a 32-bit target K x 1024 + 256 does not fit size_t and nothing is asked of
        # malloc. On 64 bits malloc is asked for 2 TBytes: a sanitizer build must return
        # null rather than abort, and elsewhere an address-space limit makes sure it fails.
        env, limit = None, None
        if options()["pointer-bits"] == "64":
            env, limit = refuse_large_allocations(options()["sanitized"] == "1")
        run = self.run_program(options()["program"], "K", "2147483647", env=env, preexec_fn=limit)
        self.assertEqual(run.status, 1, run.stderr)
        self.assertTrue(run.stdout.endswith(
            "   2147483647 KBytes Cache or RAM Space, 1 Seconds Per Test, 12 Tests\n\n"
            " ERROR WILL EXIT\n Press Enter\n"), run.stdout)
        self.assertTrue(run.file("logInt0.txt").endswith("12 Tests\n\n"))

    def test_results_file_that_cannot_be_opened(self):
        run = self.run_program(options()["program"], "L", "3",
                               prepare=lambda folder: os.mkdir(os.path.join(folder, "logInt3.txt")))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, " Cannot open results file \n\n Press Enter\n")

    def test_results_file_in_place_of_a_link_fifo_or_device_is_refused(self):
        self.assert_results_file_refused(options()["program"], "L", "1", results="logInt1.txt",
                                         stdout=" Cannot open results file \n\n Press Enter\n")


if __name__ == "__main__":
    suite_e2e.main()
