"""The Ansible playbook on boards that are Debian systems of their own (testbed.py),
reached as the user pi with sudo and the role's default settings: board1 keeps cool,
board2 runs hot, board3's firmware cannot be reached, board4 is a 32-bit userland with no
package, board5 has no sshd, board6's disk fills while the package is installed, board7
has no node exporter's folder. Three plays: the controller without boardsuite, the whole
fleet's short memory session, and two boards none of whose reports come back; then a card
check on the cool board, its fill a few megabytes. Then what each board said, what was
fetched and compared, and that nothing of the boards is left."""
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
# The role passes any command on as it is: the shortest session, one copy, keeps the
# boards' load from taking the machine the other tests run on for a minute.
COMMAND = "memory"
ARGS = ["--seconds", "1", "--copies", "1", "--fail-on", "throttled"]
# The card check's options go through as any command's: a fill of 16 MiB alone, so that
# the board's disk (this machine's) is written no more than that.
CARD_ARGS = ["--fill-only", "--fill-limit", "16M"]


def recap(log):
    """{host: {ok: n, failed: n, unreachable: n, ...}} from the play's recap."""
    tail = log[log.rindex("PLAY RECAP"):]
    return {host: {name: int(n) for name, n in re.findall(r"(\w+)=(\d+)", counts)}
            for host, counts in re.findall(r"^(\S+)\s+:\s+(.*)$", tail, re.M)}


def last_words(log, board):
    """The message of the board's last failure in the play's output."""
    said = re.findall(rf'^fatal: \[{board}\]: FAILED! => \{{.*"msg": "(.*)"\}}$', log, re.M)
    return said[-1] if said else ""


class Fleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory(prefix="suite-fleet-")
        # A namespace a crashed run left: its maker's process is gone.
        gone = subprocess.Popen(["true"])
        gone.wait()
        cls.stale = f"{testbed.PREFIX}{gone.pid}-ctl"
        subprocess.run(["ip", "netns", "add", cls.stale], check=True)
        cls.bed = bed = testbed.Testbed(cls._folder.name, options()["deb"], options()["stand-in"],
                                        options()["playbook"], options()["roots"])
        try:
            bed.start()
            cls.no_controller = bed.play(COMMAND, ARGS, log_name="no-controller.log",
                                         extra={"boardsuite_controller_program": bed.path("nowhere", "boardsuite")})
            cls.status, cls.log = bed.play(COMMAND, ARGS)
            cls.connections = bed.connections
            cls.listeners = {board: process.pid for board, process in bed.sshd.items()}
            cls.running = bed.running()
            cls.none_back = bed.play(COMMAND, ARGS, log_name="none-back.log",
                                     extra={"boardsuite_hosts": "board4:board5",
                                            "boardsuite_fleet_dir": bed.path("fleet-none")})
            cls.card = bed.play("card", CARD_ARGS, log_name="card.log",
                                extra={"boardsuite_hosts": "board1", "boardsuite_fleet_dir": bed.path("fleet-card")})
            cls.made = list(bed.made)
        finally:
            bed.remove()
            subprocess.run(["ip", "netns", "delete", cls.stale], capture_output=True)
        cls.left = testbed.namespaces()
        cls.traces = bed.traces()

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

    def test_cool_board_installs_runs_and_passes_as_pi_with_sudo(self):
        for name in REPORTS:
            self.assertTrue(os.path.getsize(self.fleet("board1", name)) > 0, f"{name}\n{self.log[-4000:]}")
        summary = self.summary("board1")
        self.assertEqual((summary["label"], summary["command"], summary["verdict"]), ("board1", COMMAND, "PASS"))
        self.assertEqual(summary["settings"][COMMAND]["copies"], 1)
        self.assertTrue(os.path.isfile(self.bed.upper("board1", "/usr/bin/boardsuite")), "installed by apt")
        self.assertEqual(recap(self.log)["board1"]["failed"], 0, self.log[-3000:])
        self.assertIn("  passed: board1\n", self.table())

    def test_metrics_land_in_the_exporters_folder_readable_by_its_user(self):
        metrics = self.bed.upper("board1", testbed.EXPORTER_DIR, "boardsuite.prom")
        self.assertIn("boardsuite_", open(metrics, encoding="utf-8").read())
        self.assertTrue(os.stat(metrics).st_mode & 0o004, "the exporter runs as a user of its own")

    def test_each_failing_board_ends_with_its_cause(self):
        packages = self.bed.path("packages")
        cases = {
            "board2": r"^Verdict: FAIL: .*throttled",
            "board3": r"VCHI initialization failed",
            "board4": rf"^no package for i386 in {re.escape(packages)}$",
            "board6": r"^install failed: .*; apt's last lines: .*No space left on device",
            "board7": rf"^boardsuite {COMMAND} exited 2: boardsuite: --prometheus: cannot use the folder {testbed.EXPORTER_DIR}: "
                      "No such file or directory$",
        }
        counts = recap(self.log)
        lines = dict(re.findall(r"^  failed: (\w+): (.*)$", self.table(), re.M))
        for board, cause in cases.items():
            with self.subTest(board=board):
                self.assertRegex(last_words(self.log, board), cause)
                self.assertRegex(lines.get(board, ""), cause)
                self.assertEqual(counts[board]["failed"], 1)

    def test_i386_board_is_never_given_the_amd64_package(self):
        for trace in ("/var/tmp/boardsuite", "/usr/bin/boardsuite"):
            self.assertFalse(os.path.exists(self.bed.upper("board4", trace)), trace)

    def test_unreachable_board_is_named_and_holds_up_no_other(self):
        self.assertRegex(self.log, r"fatal: \[board5\]: UNREACHABLE! => [^\n]*10\.213\.0\.15 port 22: Connection refused")
        self.assertRegex(last_words(self.log, "board5"), r"^unreachable: .*Connection refused")
        self.assertRegex(self.table(), r"(?m)^  unreachable: board5: .*Connection refused$")
        self.assertEqual(recap(self.log)["board5"]["failed"], 1)

    def test_fleet_table_and_summary_in_the_play_and_its_file(self):
        said = "1 of 7 boards passed; failed: board2, board3, board4, board6, board7; unreachable: board5"
        self.assertIn(said, self.table())
        self.assertIn(said, self.log[:self.log.rindex("PLAY RECAP")])
        self.assertRegex(self.table(), r"(?m)^ Session +Board +Command +Verdict")
        self.assertEqual(self.status, 2)

    def test_comparison_has_one_row_per_fetched_board(self):
        with open(self.fleet("compare.csv"), encoding="utf-8", newline="") as handle:
            verdicts = {row["label"]: row["verdict"] for row in csv.DictReader(handle)}
        self.assertEqual(sorted(verdicts), ["board1", "board2", "board3"])
        self.assertEqual((verdicts["board1"], verdicts["board2"]), ("PASS", "FAIL"))
        self.assertTrue(os.path.getsize(self.fleet("compare.svg")) > 0)

    def test_table_and_causes_when_no_report_came_back(self):
        status, log = self.none_back
        with open(self.bed.path("fleet-none", "table.txt"), encoding="utf-8") as handle:
            table = handle.read()
        self.assertTrue(table.startswith("0 of 2 boards passed; failed: board4; unreachable: board5\n"), table)
        self.assertRegex(table, r"(?m)^  failed: board4: no package for i386 in ")
        self.assertRegex(table, r"(?m)^  unreachable: board5: ")
        self.assertIn("0 of 2 boards passed", log)
        self.assertEqual(status, 2)

    def test_card_check_runs_with_its_options_and_leaves_no_file(self):
        status, log = self.card
        with open(self.bed.path("fleet-card", "board1", "summary.json"), encoding="utf-8") as handle:
            summary = json.load(handle)
        self.assertEqual((summary["command"], summary["verdict"]), ("card", "PASS"),
                         json.dumps({"reasons": summary.get("verdict_reasons"), "copies": summary.get("copies"),
                                     "card": summary.get("card")}, indent=1) + log[-3000:])
        card = summary["card"]
        results = "/var/tmp/boardsuite/results"
        self.assertEqual(card["folder"], results, "the card under the results folder")
        self.assertIsNone(card["speeds"], "--fill-only")
        self.assertEqual((card["fill"]["written_bytes"], card["fill"]["ok_bytes"]), (16 << 20, 16 << 20),
                         "--fill-limit 16M")
        self.assertTrue(card["fill"]["genuine"])
        self.assertEqual([name for name in os.listdir(self.bed.upper("board1", results))
                          if name.startswith("boardsuite-card-")], [], "the fill's folder removed")
        with open(self.bed.path("fleet-card", "table.txt"), encoding="utf-8") as handle:
            table = handle.read()
        self.assertRegex(table, r"(?m)^ Session .* Class +Whole GB ")
        self.assertRegex(table, r"(?m)^ board1 .* 0\.02 of 0\.02 ")
        self.assertIn("1 of 1 boards passed", table)
        self.assertEqual(status, 0, log[-3000:])

    def test_card_check_is_waited_for_a_day_by_default(self):
        """A whole fill runs as long as the card's free space takes: the role's longest
        wait for a card check is a day, for the other commands three hours."""
        defaults = os.path.join(os.path.dirname(options()["playbook"]), "roles", "boardsuite", "defaults", "main.yml")
        with tempfile.TemporaryDirectory(prefix="suite-fleet-defaults-") as folder:
            play = os.path.join(folder, "defaults.yml")
            with open(play, "w", encoding="utf-8") as handle:
                handle.write(f"- hosts: localhost\n  gather_facts: false\n  vars_files: [{json.dumps(defaults)}]\n"
                             "  tasks:\n    - ansible.builtin.debug:\n"
                             "        msg: \"waits {{ boardsuite_async_seconds }}\"\n")
            environment = dict(os.environ, ANSIBLE_HOME=os.path.join(folder, "home"), ANSIBLE_NOCOLOR="1",
                               ANSIBLE_LOCAL_TEMP=os.path.join(folder, "local"), ANSIBLE_LOCALHOST_WARNING="false")
            for command, seconds in (("card", 86400), ("burnin", 10800), ("memory", 10800)):
                with self.subTest(command=command):
                    said = subprocess.run(["ansible-playbook", "-i", "localhost,", "-c", "local", play,
                                           "-e", json.dumps({"boardsuite_command": command})],
                                          capture_output=True, text=True, env=environment, cwd=folder, timeout=300)
                    self.assertIn(f'"msg": "waits {seconds}"', said.stdout, said.stdout + said.stderr)

    def test_controller_without_boardsuite_stops_the_play_before_any_board(self):
        status, log = self.no_controller
        self.assertRegex(log, r'"msg": "the controller cannot run \S+/nowhere/boardsuite \(.*No such file.*\), '
                              r"which makes the fleet table \(boardsuite compare\): install the suite's package")
        self.assertNotIn("Reach the board", log)
        self.assertNotEqual(status, 0)

    def test_nothing_left_running_but_the_boards_sshd(self):
        for name, processes in self.running.items():
            board = name.rsplit("-", 1)[1]
            expected = [self.listeners[board]] if board in self.listeners else []
            self.assertEqual([pid for pid, _ in processes], expected, f"{name}: {processes}")

    def test_no_connection_held_while_the_sessions_run(self):
        waiting = [clients for is_waiting, clients in self.connections if is_waiting]
        self.assertTrue(waiting, "the play never waited for the sessions")
        # Each look at a session is a connection of its own, which ends; on a busy machine
        # the looks may overlap, so that some client is always there, but never the same.
        self.assertEqual(frozenset.intersection(*waiting), frozenset(),
                         "an ssh client ran all the time the sessions did")

    def test_no_namespace_mount_or_process_of_the_boards_is_left(self):
        self.assertEqual(len(self.made), len(testbed.BOARDS) + 1)
        for name in self.made + [self.stale]:
            self.assertNotIn(name, self.left)
        self.assertEqual(self.traces, [])


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("the fleet test makes network namespaces and mounts: it runs as root")
        sys.exit(77)
    missing = [tool for tool in ("ansible-playbook", "ssh", "ssh-keygen", "ip", "dpkg-deb", "debootstrap", "unshare")
               if shutil.which(tool) is None] + ([testbed.SSHD] if not os.path.exists(testbed.SSHD) else [])
    if missing:
        print(f"not installed: {', '.join(missing)} (scripts/install-deps.sh test installs them)")
        sys.exit(77)
    suite_e2e.main()
