"""The armhf build on ARMv7 processors that lack what it needs, emulated: every program and
helper says what the build needs and what the processor lacks, ends with 4 and does
nothing else, instead of dying of an illegal instruction. (An ARMv6 processor cannot be
shown here: the emulated system's own libraries are ARMv7, and die first.)"""
import os
import re
import shlex
import unittest

import suite_e2e
from suite_e2e import ProgramTest, options

UNFIT = 4
NEEDS = "this build needs an ARMv7 processor with neon and vfpv4 (a Raspberry Pi 2 or later)"
# Emulated processors and what each lacks.
PROCESSORS = {"cortex-r5f": "neon and vfpv4", "cortex-a9": "vfpv4"}


def prefix_with(cpu):
    """The run prefix (the emulator) with another processor."""
    words = shlex.split(options()["run-prefix"])
    at = words.index("-cpu")
    return words[:at + 1] + [cpu] + words[at + 2:]


class UnfitProcessor(ProgramTest):
    def test_every_program_says_what_the_processor_lacks_and_ends_with_4(self):
        programs = dict(entry.split("=", 1) for entry in options()["programs"].split(","))
        for cpu, lacks in PROCESSORS.items():
            for name, path in programs.items():
                with self.subTest(cpu=cpu, program=name):
                    run = self.run_program(path, "--version", prefix=prefix_with(cpu), timeout=120)
                    self.assertEqual(run.status, UNFIT, run.stderr)
                    self.assertEqual(run.stdout, "")
                    said = re.escape(f"{name}: {NEEDS}; this processor lacks {lacks} ")
                    self.assertRegex(run.stderr, "^" + said + r"\(its features: [a-z0-9 ]+\)\n$")
                    self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    suite_e2e.main()
