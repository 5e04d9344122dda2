"""The stand-in firmware tool as the monitor runs it: one answer line, and a lost answer
never passing for a reading."""
import os
import subprocess

import suite_e2e
from suite_e2e import ProgramTest, options, WRITE_FAILED


class StandIn(ProgramTest):
    def test_answers_on_one_line(self):
        run = self.run_program(options()["standin"], "measure_temp")
        self.assertIn(run.status, (0, 1))
        self.assertRegex(run.stdout, r"^temp=.*\n$")
        self.assertEqual(run.stderr, "")

    def test_answer_that_cannot_be_written_is_said_with_its_own_status(self):
        command = self.command(options()["standin"], ["measure_clock", "arm"])
        with open("/dev/full", "w") as full:
            run = subprocess.run(command, stdout=full, stderr=subprocess.PIPE, text=True)
        self.assertEqual(run.returncode, WRITE_FAILED)
        self.assertEqual(run.stderr, "vcgencmd: cannot write standard output: No space left on device\n")

    def test_fifos_in_place_of_the_kernels_files_hold_no_answer_up(self):
        # A sensor tree whose clock and temperature files are FIFOs that nobody writes.
        root = os.path.join(self.folder, "sysfs")
        for folder in ("devices/system/cpu/cpu0/cpufreq", "class/thermal/thermal_zone0"):
            os.makedirs(os.path.join(root, folder))
        for name in ("devices/system/cpu/cpu0/cpufreq/scaling_cur_freq",
                     "devices/system/cpu/cpu0/cpufreq/cpuinfo_cur_freq", "class/thermal/thermal_zone0/temp"):
            os.mkfifo(os.path.join(root, name))
        for query, answer in ((["--which", "measure_temp"], "measure_temp: none\n"),
                              (["measure_temp"], "temp=unknown: no thermal zone\n"),
                              (["measure_clock", "arm"], None)):
            with self.subTest(query=query):
                run = self.run_program(options()["standin"], *query, env={"SUITE_SYSFS_ROOT": root}, timeout=60)
                self.assertEqual(run.stderr, "")
                if answer:
                    self.assertEqual((run.status, run.stdout), (1, answer))
                else:
                    # The clock /proc/cpuinfo gives, where this machine's has one.
                    self.assertRegex(run.stdout, r"^frequency\(48\)=(\d+|unknown: no cpufreq or /proc/cpuinfo clock)\n$")


if __name__ == "__main__":
    suite_e2e.main()
