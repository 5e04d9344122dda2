"""Every manual page source builds with scdoc and renders without warnings, with the
sections a reader looks for, whether or not its program is part of this build."""
import glob
import os
import subprocess
import tempfile
import unittest

import suite_e2e
from suite_e2e import options

SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLE")


def render(page):
    return subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))


class ManualPages(unittest.TestCase):
    def test_every_source_renders_without_warnings_with_its_sections(self):
        sources = sorted(glob.glob(os.path.join(options()["sources"], "*.1.scd")))
        self.assertTrue(sources)
        with tempfile.TemporaryDirectory() as folder:
            for source in sources:
                name = os.path.basename(source).removesuffix(".scd")
                with self.subTest(page=name):
                    page = os.path.join(folder, name)
                    with open(source, "rb") as text, open(page, "wb") as built:
                        made = subprocess.run([options()["scdoc"]], stdin=text, stdout=built, stderr=subprocess.PIPE)
                    self.assertEqual(made.returncode, 0, made.stderr)
                    shown = render(page)
                    self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                    headings = [line for line in shown.stdout.splitlines() if line and not line[0].isspace()]
                    for section in SECTIONS:
                        self.assertIn(section, headings)


if __name__ == "__main__":
    suite_e2e.main()
