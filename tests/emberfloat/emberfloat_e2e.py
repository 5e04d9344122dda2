"""emberfloat1 / emberfloat2 end to end: a default run, and the two start-up failures."""
import os
import re
import signal
import shlex

import suite_e2e
from suite_e2e import ProgramTest, options, refuse_large_allocations

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n"
SECONDS_MFLOPS = r"[ \d]{6}\d\.\d\d [ \d]{7}\d"
FILE_HEADINGS = ("\n   Pass     4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All\n"
                 "             Words  Word   Passes                            Results  Same\n\n")
CONSOLE_HEADINGS = ("\n  System    4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All\n"
                    "    Pass     Words  Word   Passes                            Results  Same\n\n")


def title():
    return r"    Emberfloat Linux/ARM A7 v%s " % re.escape(options()["version"]) + DATE + "\n"


def ops():
    return int(options()["ops"])


class DefaultRun(ProgramTest):
    def test_four_passes_of_fifteen_seconds_that_all_agree(self):
        run = self.run_program(options()["program"])
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stderr, "")  # no complaint where the boot configuration is missing
        # The boot settings between the hash line and the title depend on the machine.
        file_pass = r"      [1-4]       3200 %5d ([ \d]{7}\d) (%s)    (0\.\d{9})   Yes\n" % (ops(), SECONDS_MFLOPS)
        console_pass = r"  0    [1-4]      3200 %5d ([ \d]{7}\d) (%s)    (0\.\d{9})   Yes\n" % (ops(), SECONDS_MFLOPS)
        end = r"\n                   End at " + DATE + r"\n"
        self.assertRegex(run.file("log0.txt"), "^\n #{46}\n\n(?: .*\n)*\n" + title() +
                         r" Using 12 KBytes, %d Operations Per Word, For Approximately 1 Minutes\n" % ops() +
                         re.escape(FILE_HEADINGS) + "(?:" + file_pass + "){4}" + end + "$")
        self.assertRegex(run.stdout, "^\n\n #{46}\n\n(?: .*\n)*\n" + title() +
                         r"  Reporting approximately every 15 seconds, repeated 4 times\n" +
                         re.escape(CONSOLE_HEADINGS) + "(?:" + console_pass + "){4}" + end + "$")

        passes = re.findall(file_pass, run.file("log0.txt"))
        self.assertEqual(len({sweeps for sweeps, _, _ in passes}), 1, passes)  # the same work every pass
        self.assertEqual(int(passes[0][0]) % 5000, 0)
        self.assertGreaterEqual(float(passes[0][1].split()[0]), 15.0)
        self.assertEqual(len({first for _, _, first in passes}), 1, passes)
        self.assertNotEqual(passes[0][2], "0.999998987")


class RunHabits(ProgramTest):
    def test_signal_during_a_pass_ends_the_run_at_once_with_whole_lines(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                program = self.start_program(options()["program"], "L", str(sig))
                self.wait_for_text("log%d.txt" % sig, "Results  Same\n\n")
                text = self.assert_ends_at_once(program, sig, "log%d.txt" % sig)
                self.assertTrue(text.endswith("Results  Same\n\n"), text)


class StartUpFailures(ProgramTest):
    def test_array_that_cannot_be_allocated(self):
        # K 600000 counts as 500000: 500000000 words, 2000000000 bytes. The test keeps the
        # program's address space below that, so malloc must fail.
        prefix = shlex.split(options().get("run-prefix", ""))
        if prefix and os.path.basename(prefix[0]) == "qemu-arm":
            self.skipTest("qemu-arm reserves the whole 4 GB guest address space at start, so no host "
                          "limit reaches the guest's malloc (and its -R option aborts on a larger mapping)")
        env, limit = refuse_large_allocations(options()["sanitized"] == "1")
        run = self.run_program(options()["program"], "K", "600000", env=env, preexec_fn=limit)
        self.assertEqual(run.status, 1, run.stderr)
        self.assertTrue(run.stdout.endswith(
            "  Reporting approximately every 15 seconds, repeated 4 times\n" + CONSOLE_HEADINGS +
            " Can't Allocate 500000000 Memory Words - ERROR WILL EXIT\n Press Enter\n"), run.stdout)
        self.assertTrue(run.file("log0.txt").endswith(
            " Using 2000000 KBytes, %d Operations Per Word, For Approximately 1 Minutes\n" % ops() + FILE_HEADINGS))

    def test_results_file_that_cannot_be_opened(self):
        run = self.run_program(options()["program"], "L", "3",
                               prepare=lambda folder: os.mkdir(os.path.join(folder, "log3.txt")))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, " Cannot open results file \n\n Press Enter\n")

    def test_results_file_in_place_of_a_link_fifo_or_device_is_refused(self):
        self.assert_results_file_refused(options()["program"], results="log0.txt",
                                         stdout=" Cannot open results file \n\n Press Enter\n")


if __name__ == "__main__":
    suite_e2e.main()
