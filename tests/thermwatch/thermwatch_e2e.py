"""Thermwatch end to end: sample lines on the console and in Thermwatch.txt."""
import os
import re

import suite_e2e
from suite_e2e import ProgramTest, options

DATE = r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}"
SAMPLE = re.compile(r"^ ([ \d]{3,}\d\.\d)   ([ \d]{6}) scaling MHz, ([ \d]{6}) ARM MHz, (.*)$", re.M)
CLOSING = (" Results also in Thermwatch.txt where temperatures will be\n"
           " slightly different as separate function calls are used.\n")


def fixture(name):
    return os.path.join(options()["fixtures"], name)


class ScriptedTool(ProgramTest):
    def scripted(self, tool, *args, freq="scaling_cur_freq"):
        return self.run_program(options()["scripted"], fixture(tool), fixture(freq), fixture("config.txt"), *args)

    def test_three_samples_a_second_apart_on_both_outputs(self):
        run = self.scripted("scripted-vcgencmd", "P", "3", "S", "1")
        self.assertEqual(run.status, 0, run.stderr)
        head = (r" Temperature and CPU MHz Measurement\n\n Start at " + DATE + r"\n\n"
                r" Using 3 samples at 1 second intervals\n\n"
                r" Boot Settings\n\n arm_freq=1200\n gpu_mem=128\n\n Seconds\n")
        body = r"(?: [ \d.]{6}      600 scaling MHz,   1200 ARM MHz, temp=47\.2'C\n){4}"
        tail = r"\n End at   " + DATE + r"\n\n"
        self.assertRegex(run.stdout, "^" + head + body + tail + re.escape(CLOSING) + "$")
        self.assertRegex(run.file("Thermwatch.txt"), "^" + head + body + tail + "$")

        for text in (run.stdout, run.file("Thermwatch.txt")):
            times = [float(m.group(1)) for m in SAMPLE.finditer(text)]
            self.assertEqual(len(times), 4)
            self.assertEqual(times[0], 0.0)
            for earlier, later in zip(times, times[1:]):
                self.assertGreaterEqual(later - earlier, 0.95, times)
                self.assertLess(later - earlier, 5.0, times)

    def test_failing_tool_and_missing_frequency_still_end_each_line(self):
        run = self.scripted("failing-vcgencmd", "P", "1", "S", "1", freq="no-such-file")
        self.assertEqual(run.status, 0)
        for text in (run.stdout, run.file("Thermwatch.txt")):
            lines = [line for line in text.splitlines() if "ARM MHz" in line]
            self.assertEqual(lines, ["    0.0        0 scaling MHz,      0 ARM MHz, ",
                                     lines[1]], text)
            self.assertRegex(lines[1], r"^    1\.\d        0 scaling MHz,      0 ARM MHz, $")

    def test_results_file_that_cannot_be_opened(self):
        run = self.run_program(options()["scripted"], fixture("scripted-vcgencmd"), fixture("scaling_cur_freq"),
                               fixture("config.txt"), "P", "1",
                               prepare=lambda folder: os.mkdir(os.path.join(folder, "Thermwatch.txt")))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, "Cannot open results file \n\n")


class ConfiguredTool(ProgramTest):
    def test_real_program_writes_one_whole_line_per_sample(self):
        run = self.run_program(options()["program"], "P", "1", "S", "1")
        self.assertEqual(run.status, 0, run.stderr)
        for text in (run.stdout, run.file("Thermwatch.txt")):
            samples = SAMPLE.findall(text)
            self.assertEqual(len(samples), 2, text)
            for sample in samples:
                self.assertNotIn("Seconds", sample[3])
                self.assertNotRegex(sample[3], r"\d+\.\d   ", "two samples on one line")
        self.assertTrue(run.stdout.endswith(CLOSING))


if __name__ == "__main__":
    suite_e2e.main()
