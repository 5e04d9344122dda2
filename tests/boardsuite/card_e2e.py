"""boardsuite end to end: `boardsuite card` on the storage beds' real cards, as root: a
genuine loop card passes, the counterfeit FUSE card fails with its real size, the failing
one with its unreadable and changed bytes exactly, the slow one is below A1 (a FAIL only
with --fail-on card-class), a tmpfs is refused before anything starts, and Ctrl-C mid-fill
is INTERRUPTED with no fill file left. Small cards and short runs: the knobs are hidden
options passed to cardcheck."""
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "storage_bed"))

import fuse_cards  # noqa: E402
import storage_bed  # noqa: E402
from boardsuite_e2e import DEBIAN_PYTHON, ScriptedBoard  # noqa: E402
from suite_e2e import main  # noqa: E402

STEADY = "0 50.0 1500 0x0\n"
MiB = 1 << 20
# Fill files and steps of 4 MiB, a progress line a second; speeds on a 4 MiB file, one run
# of a second per figure.
SMALL_FILL = ["--file-size", "4M", "--step-size", "4M", "--progress-seconds", "1"]
SHORT_SPEEDS = ["--speed-size", "4M", "--run-seconds", "1", "--runs", "1"]


class Card(storage_bed.Beds, ScriptedBoard):
    fuse = True

    def card(self, name, folder, *args, **popen):
        return self.start_on(name, STEADY, "card", "--folder", folder, *args, **popen)

    def ended(self, session):
        out, err = session.communicate(timeout=600)
        return session.returncode, out, err

    def left_in(self, folder):
        """What the check left in the card's folder: its sub-folders and their files."""
        return sorted(os.path.relpath(os.path.join(top, name), folder)
                      for top, folders, files in os.walk(folder) for name in folders + files
                      if "lost+found" not in os.path.join(top, name))

    def test_a_genuine_card_passes(self):
        metrics = os.path.join(self.folder, "textfile", "card.prom")
        os.mkdir(os.path.dirname(metrics))
        stop = os.path.join(self.folder, "reader-stop")
        reader = subprocess.Popen([DEBIAN_PYTHON, os.path.join(os.path.dirname(__file__), "prometheus_reader.py"),
                                   metrics, stop], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            with storage_bed.genuine_card() as disk:
                status, out, err = self.ended(self.card("genuine", disk.folder, "--fill-limit", "32M", "--status-every",
                                                        "1s", "--prometheus", metrics, *(SMALL_FILL + SHORT_SPEEDS)))
                left = self.left_in(disk.folder)
                name = disk.name
        finally:
            open(stop, "w").close()
            read, complaints = reader.communicate(timeout=60)
        self.assertEqual(status, 0, out + err)
        self.assertEqual(left, [])
        self.assertRegex(out, r"(?m)^ Card: genuine: 33\.55 MB written and read back whole$")
        self.assertRegex(out, r"(?m)^ Card: .+ on device \d+:\d+ %s$" % name)
        self.assertRegex(out, r"(?m)^ Card: sequential write [\d.]+ MB/s \(A[12] needs 10\); random write \d+ IOPS "
                              r"\(A[12] needs \d+\); random read \d+ IOPS \(A[12] needs \d+\)$")
        self.assertRegex(out, r"(?m)^ Card: files removed 8$")
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS"), out)
        card = self.summary_of("genuine")["card"]
        self.assertIn(card["class"], ("A1", "A2"))
        self.assertTrue(card["direct_io"])
        self.assertFalse(card["stopped"])
        fill = card["fill"]
        self.assertTrue(fill["genuine"])
        self.assertEqual((fill["planned_bytes"], fill["written_bytes"], fill["ok_bytes"]), (32 * MiB,) * 3)
        self.assertEqual(fill["ok_blocks"], 32 * MiB // 4096)
        self.assertEqual(fill["step_bytes"], [4 * MiB * n for n in range(1, 9)])
        self.assertEqual(len(fill["read_mb_s_by_step"]), 8)
        self.assertIsNone(fill["first_failed_bytes"])
        for figure in ("sequential_write_mb_s", "sequential_read_mb_s", "random_write_iops", "random_read_iops"):
            self.assertEqual(len(card["speeds"][figure]["runs"]), 1, figure)
        # The status line's words on a console that is no terminal.
        self.assertRegex(out, r"(?m)^ card \(1 of 1\)  .+  (speeds|fill (write|read)( [\d.]+/[\d.]+ GB)?)")
        # The metrics parsed by Prometheus' own parser, the card's families in the last.
        self.assertEqual(reader.returncode, 0, complaints)
        seen = json.loads(read)
        self.assertEqual(seen["failures"], [])
        last = {(name, tuple(sorted(labels.items()))): value for name, labels, value in seen["seen"][-1]["values"]}
        self.assertEqual(last[("boardsuite_card_fill_bytes", (("class", "ok"),))], 32 * MiB)
        self.assertEqual(last[("boardsuite_card_genuine", ())], 1)
        self.assertIn(("boardsuite_card_speed", (("figure", "random_write"), ("unit", "iops"))), last)
        self.assertTrue(any("boardsuite_card_phase_info" in read["names"] for read in seen["seen"]))
        rows = self.samples_of("genuine")
        self.assertTrue(any(row["card_phase"] for row in rows), rows)

    def test_a_counterfeit_card_fails_with_its_real_size(self):
        with fuse_cards.fuse_card(**fuse_cards.counterfeit()) as fake:
            status, out, err = self.ended(self.card("fake", fake.folder, "--fill-only", *SMALL_FILL))
            left = self.left_in(fake.folder)
        self.assertEqual(status, 1, out + err)
        self.assertEqual(left, [])
        fill = self.summary_of("fake")["card"]["fill"]
        self.assertFalse(fill["genuine"])
        self.assertIsNone(self.summary_of("fake")["card"]["speeds"])
        # The pool's 16 MiB, within one fill file.
        self.assertLessEqual(abs(fill["holds_bytes"] - 16 * MiB), 4 * MiB, fill)
        self.assertGreater(fill["overwritten_bytes"], 0)
        self.assertEqual(fill["ok_bytes"] + fill["overwritten_bytes"] + fill["corrupted_bytes"], fill["written_bytes"])
        self.assertRegex(out, r"(?m)^ Card: FAIL: 16.78 MB of [\d.]+ MB read back whole; from the fill's start on, [\d.]+ MB "
                              r"of blocks hold data written 16.78 MB later \(the card holds about 1[6-9] MB and "
                              r"reports 67 MB\)$")
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: the card: [\d.]+ MB of [\d.]+ MB read back whole")

    def test_a_failing_card_says_its_unreadable_and_changed_bytes(self):
        with fuse_cards.fuse_card(**fuse_cards.failing()) as failing:
            status, out, err = self.ended(self.card("failing", failing.folder, "--fill-only", *SMALL_FILL))
            left = self.left_in(failing.folder)
        self.assertEqual(status, 1, out + err)
        self.assertEqual(left, [])
        fill = self.summary_of("failing")["card"]["fill"]
        self.assertEqual((fill["unreadable_bytes"], fill["unreadable_blocks"]), (64 << 10, 16))
        self.assertEqual((fill["changed_bytes"], fill["changed_blocks"]), (8 << 10, 2))
        self.assertEqual(fill["overwritten_bytes"] + fill["corrupted_bytes"], 0)
        self.assertEqual(fill["first_failed_bytes"], 1 * MiB)
        self.assertRegex(out, r"(?m)^ Card: 65536 bytes \(16 blocks\) unreadable: the card's reads failed")
        self.assertRegex(out, r"(?m)^ Card: 8192 bytes \(2 blocks\) changed: a few bits differ")
        self.assertIn(" Verdict: FAIL: the card: ", out)

    def test_a_slow_card_is_below_a1(self):
        with fuse_cards.fuse_card(**fuse_cards.slow()) as slow:
            said = {}
            for name, gate in (("noted", []), ("gated", ["--fail-on", "card-class"])):
                said[name] = self.ended(self.card(name, slow.folder, "--speed-only", *(SHORT_SPEEDS + gate)))
            left = self.left_in(slow.folder)
        self.assertEqual(left, [])
        status, out, err = said["noted"]
        self.assertEqual(status, 0, out + err)
        self.assertRegex(out, r"(?m)^ Card: .*random write \d+ IOPS \(A1 needs 500: below A1\)")
        self.assertRegex(out, r"(?m)^ Note: the card is below A1: random write \d+ IOPS \(A1 needs 500\).* "
                              r"\(--fail-on card-class fails the session on it\)$")
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS"), out)
        summary = self.summary_of("noted")["card"]
        self.assertEqual(summary["class"], "below A1")
        self.assertLess(summary["speeds"]["random_write_iops"]["median"], 500)
        self.assertIsNone(summary["fill"])
        status, out, err = said["gated"]
        self.assertEqual(status, 1, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: --fail-on card-class: the card is below A1: "
                                               r"random write \d+ IOPS \(A1 needs 500\)")
        self.assertIn("card-class", self.summary_of("gated")["settings"]["fail_on"])

    def test_a_folder_on_ram_is_refused(self):
        with self.tmpfs("size=8m") as ram:
            status, out, err = self.ended(self.card("ram", ram))
            left = os.listdir(ram)
        self.assertEqual(status, 2, out + err)
        self.assertIn("the folder is on RAM: no card to check", err)
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(os.path.join(self.folder, "ram", "summary.json")))
        link = os.path.join(self.folder, "link")
        os.symlink(self.folder, link)
        status, out, err = self.ended(self.card("link", link))
        self.assertEqual(status, 2, out + err)
        self.assertIn("is a symbolic link", err)

    def test_a_ctrl_c_mid_fill_leaves_no_fill_file(self):
        # Every write of the fill waits a fifth of a second: the stop comes mid-fill.
        with fuse_cards.fuse_card(reports=32 * MiB, slow_writes=0.2, small=8 * MiB) as slow:
            session = self.card("stopped", slow.folder, "--fill-only", "--file-size", "1M", "--step-size", "1M",
                                "--progress-seconds", "1")
            self.wait_for_text(os.path.join("stopped", "Cardlog.txt"), "Fill write: ", timeout=300)
            session.send_signal(signal.SIGINT)
            status, out, err = self.ended(session)
            left = self.left_in(slow.folder)
        self.assertEqual(status, 130, out + err)
        self.assertEqual(left, [])
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: INTERRUPTED: by Ctrl-C at ")
        self.assertRegex(out, r"(?m)^ Card: stopped by a signal: what was checked so far is above$")
        card = self.summary_of("stopped")["card"]
        self.assertTrue(card["stopped"])
        self.assertGreater(card["fill"]["written_bytes"], 0)
        self.assertIsNone(card["fill"]["genuine"])


if __name__ == "__main__":
    main(all_skipped_status=77)
