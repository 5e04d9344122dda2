"""lintian on the package of this build: no errors, and every warning it gives is one the
README lists with its reason (under "Lintian")."""
import re
import shutil
import subprocess
import sys
import unittest

import suite_e2e
from suite_e2e import options


class Lintian(unittest.TestCase):
    def test_no_errors_and_only_the_warnings_the_readme_explains(self):
        checked = subprocess.run(["lintian", "--no-tag-display-limit", options()["deb"]],
                                 capture_output=True, text=True)
        self.assertIn(checked.returncode, (0, 1), checked.stderr)
        tags = re.findall(r"^([EW]): \S+: (\S+)", checked.stdout, re.M)
        self.assertEqual([tag for kind, tag in tags if kind == "E"], [], checked.stdout)
        with open(options()["readme"], encoding="utf-8") as handle:
            readme = handle.read()
        explained = readme[readme.index("### Lintian"):]
        for tag in {tag for kind, tag in tags if kind == "W"}:
            self.assertIn(f"`{tag}`", explained, f"warning {tag} is neither fixed nor explained in the README")


if __name__ == "__main__":
    if shutil.which("lintian") is None:
        print("lintian is not installed (scripts/install-deps.sh test installs it)")
        sys.exit(77)
    suite_e2e.main()
