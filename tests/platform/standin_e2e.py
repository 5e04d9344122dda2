"""The stand-in firmware tool as the monitor runs it: one answer line, and a lost answer
never passing for a reading."""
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


if __name__ == "__main__":
    suite_e2e.main()
