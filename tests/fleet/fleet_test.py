"""The Ansible playbook on three boards made of network namespaces, each with its own sshd:
board1 keeps cool, board2's firmware stand-in is hot so that it throttles, board3's sshd
is stopped before the play. One play of a one-minute, one-copy burn-in; then what it
fetched, said and compared, what it left running, and that the namespaces are gone."""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import suite_e2e
from suite_e2e import options

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testbed  # noqa: E402

REPORTS = ("summary.json", "samples.csv", "report.svg")


def recap(log):
    """{host: {ok: n, failed: n, unreachable: n, ...}} from the play's recap."""
    tail = log[log.rindex("PLAY RECAP"):]
    return {host: {name: int(n) for name, n in re.findall(r"(\w+)=(\d+)", counts)}
            for host, counts in re.findall(r"^(\S+)\s+:\s+(.*)$", tail, re.M)}


class Fleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory(prefix="suite-fleet-")
        # A namespace a crashed run left: its maker's process is gone.
        gone = subprocess.Popen(["true"])
        gone.wait()
        cls.stale = f"{testbed.PREFIX}{gone.pid}-ctl"
        subprocess.run(["ip", "netns", "add", cls.stale], check=True)
        cls.bed = testbed.Testbed(cls._folder.name, options()["deb"], options()["stand-in"], options()["playbook"])
        try:
            cls.bed.start()
            cls.bed.stop_sshd("board3")
            cls.fail_on = testbed.supports_option(cls.bed.program, "burnin", "--fail-on")
            args = ["--minutes", "1", "--copies", "1"] + (["--fail-on", "throttled"] if cls.fail_on else [])
            cls.status, cls.log = cls.bed.play("burnin", args)
            cls.connections = cls.bed.connections
            cls.listeners = {board: process.pid for board, process in cls.bed.sshd.items()}
            cls.running = cls.bed.running()
            cls.made = list(cls.bed.made)
        finally:
            cls.bed.remove()
            subprocess.run(["ip", "netns", "delete", cls.stale], capture_output=True)
        cls.left = testbed.namespaces()

    @classmethod
    def tearDownClass(cls):
        cls._folder.cleanup()

    def fleet(self, *parts):
        return os.path.join(self.bed.fleet, *parts)

    def summary(self, board):
        with open(self.fleet(board, "summary.json"), encoding="utf-8") as handle:
            return json.load(handle)

    def table(self):
        with open(self.fleet("table.txt"), encoding="utf-8") as handle:
            return handle.read()

    def test_two_sessions_fetched_each_under_its_board(self):
        self.assertIn("PLAY RECAP", self.log)
        for board in ("board1", "board2"):
            for name in REPORTS:
                self.assertTrue(os.path.getsize(self.fleet(board, name)) > 0, f"{board}/{name}\n{self.log[-4000:]}")
            summary = self.summary(board)
            self.assertEqual((summary["label"], summary["command"], summary["complete"]), (board, "burnin", True))
            self.assertEqual(summary["settings"]["burnin"]["copies"], 1)
        self.assertFalse(os.path.exists(self.fleet("board3")))
        self.assertEqual(self.summary("board1")["verdict"], "PASS")

    def test_unreachable_board_is_named_and_holds_up_no_other(self):
        self.assertRegex(self.log, r"fatal: \[board3\]: UNREACHABLE! => [^\n]*10\.213\.0\.13 port 22: Connection refused")
        self.assertRegex(self.log, r'fatal: \[board3\]: FAILED! => \{[^\n]*"msg": "unreachable: ')
        counts = recap(self.log)
        self.assertEqual(counts["board3"]["failed"], 1, self.log[-3000:])
        self.assertEqual(counts["board1"]["failed"] + counts["board1"]["unreachable"], 0)
        self.assertIn("  unreachable: board3\n", self.table())
        self.assertNotEqual(self.status, 0)

    def test_throttled_board_fails_with_its_verdict_line(self):
        if not self.fail_on:
            self.skipTest("boardsuite burnin has no --fail-on yet: the throttled board passes")
        self.assertEqual(self.summary("board2")["verdict"], "FAIL")
        self.assertEqual(recap(self.log)["board2"]["failed"], 1)
        self.assertRegex(self.log, r'fatal: \[board2\]: FAILED! => \{[^\n]*"msg": "Verdict: FAIL')
        self.assertIn("boardsuite burnin: 1 of 3 boards passed\n  passed: board1\n  failed: board2 (Verdict: FAIL", self.table())

    def test_fleet_table_counts_the_boards_that_passed(self):
        passed = ["board1"] if self.fail_on else ["board1", "board2"]
        said = f"boardsuite burnin: {len(passed)} of 3 boards passed"
        self.assertIn(said, self.table())
        self.assertIn(said, self.log, "in the play's output, before its recap")
        for board in passed:
            self.assertIn(f"  passed: {board}\n", self.table())
        self.assertRegex(self.table(), r"(?m)^ Session +Board +Command +Verdict")

    def test_comparison_has_one_row_per_fetched_board(self):
        with open(self.fleet("compare.csv"), encoding="utf-8", newline="") as handle:
            rows = list(csv.DictReader(handle))
        self.assertEqual(sorted(row["label"] for row in rows), ["board1", "board2"])
        verdicts = {row["label"]: row["verdict"] for row in rows}
        self.assertEqual(verdicts["board1"], "PASS")
        if self.fail_on:
            self.assertEqual(verdicts["board2"], "FAIL")
        self.assertTrue(os.path.getsize(self.fleet("compare.svg")) > 0)

    def test_nothing_left_running_but_the_boards_sshd(self):
        for name, processes in self.running.items():
            board = name.rsplit("-", 1)[1]
            expected = [self.listeners[board]] if board in self.listeners else []
            self.assertEqual([pid for pid, _ in processes], expected, f"{name}: {processes}")

    def test_no_connection_held_while_the_sessions_run(self):
        waiting = [clients for is_waiting, clients in self.connections if is_waiting]
        self.assertTrue(waiting, "the play never waited for the sessions")
        self.assertIn(0, waiting, "an ssh client ran all the time the sessions did")

    def test_namespaces_removed_with_a_stale_one_of_a_crashed_run(self):
        self.assertEqual(len(self.made), 4)
        for name in self.made + [self.stale]:
            self.assertNotIn(name, self.left)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("the fleet test makes network namespaces: it runs as root")
        sys.exit(77)
    missing = [tool for tool in ("ansible-playbook", "ssh", "ssh-keygen", "ip", "dpkg-deb")
               if shutil.which(tool) is None] + ([testbed.SSHD] if not os.path.exists(testbed.SSHD) else [])
    if missing:
        print(f"not installed: {', '.join(missing)} (scripts/install-deps.sh test installs them)")
        sys.exit(77)
    suite_e2e.main()
