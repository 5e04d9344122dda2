"""cardcheck end to end on the storage beds (real loop devices and FUSE cards, as root): a
genuine card read back whole, a counterfeit that wraps found with its real size, a failing
card's unreadable and changed blocks counted exactly, a folder on RAM refused, Ctrl-C and
SIGTERM mid-fill, a killed check's leftovers removed by the next, links never followed,
and another writer that fills the disk mid-fill. Each fill is a few MiB."""
import fcntl
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "storage_bed"))

import fuse_cards  # noqa: E402
import storage_bed  # noqa: E402
from suite_e2e import ProgramTest, main, options  # noqa: E402

MiB = 1 << 20
BLOCK = 4096
LOG = "Cardlog.txt"


def check_folders(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("boardsuite-card-"))


def blocks_of(text):
    found = re.search(r"^Fill blocks: ok (\d+), changed (\d+), corrupted (\d+), overwritten (\d+), "
                      r"unreadable (\d+) \(4096 bytes each\)$", text, re.M)
    return dict(zip(("ok", "changed", "corrupted", "overwritten", "unreadable"), map(int, found.groups())))


def line_value(text, kind):
    found = re.search(r"^%s(\d+) bytes$" % re.escape(kind), text, re.M)
    return int(found.group(1)) if found else None


class Card(storage_bed.Beds, ProgramTest):
    def check(self, folder, *args, progress=3600):
        return self.run_program(options()["program"], "--folder", folder, "--fill-only", "--progress-seconds",
                                progress, *args, timeout=300)

    def log(self):
        with open(os.path.join(self.folder, LOG), encoding="latin-1") as handle:
            return handle.read()

    def start(self, folder, *args):
        return self.start_program(options()["program"], "--folder", folder, "--fill-only", "--progress-seconds",
                                  3600, *args)

    def assert_nothing_left(self, folder):
        self.assertEqual(check_folders(folder), [])


class GenuineCard(Card):
    def test_every_block_is_read_back_whole(self):
        with storage_bed.genuine_card(size=64 * MiB) as card:
            run = self.check(card.folder, "--fill-limit", "16M", "--file-size", "4M", "--step-size", "8M",
                             progress="0.000001")
            self.assert_nothing_left(card.folder)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        text = run.file(LOG)
        progress = r"(?:Fill %s progress: \d+ of 16777216 bytes, \d+\.\d\d MB/s\n)*"
        step = r"Fill %s: 8388608 bytes, \d+\.\d\d MB/s\n"
        self.assertRegex(text, "^" + "".join((
            r"cardcheck: card check of %s\n" % re.escape(card.folder),
            r"Tag: [0-9a-f]{16}\n",
            r"Device: 7:\d+ %s\n" % card.name,
            r"Direct I/O: used\n",
            r"Fill: card \d+ bytes, free \d+ bytes, limit 16777216 bytes, filling 16777216 bytes in 4 files\n",
            (progress + step) % ("write", "write") * 2,
            (progress + step) % ("read", "read") * 2,
            r"Fill blocks: ok 4096, changed 0, corrupted 0, overwritten 0, unreadable 0 \(4096 bytes each\)\n",
            r"Files: removed 4\n",
            r"End of check\n")) + "$")
        self.assertIn("Fill write progress: ", text)
        self.assertEqual(run.stdout, text)

    def test_kept_files_stay_for_a_later_check(self):
        with storage_bed.genuine_card(size=64 * MiB) as card:
            run = self.check(card.folder, "--fill-limit", "2M", "--file-size", "1M", "--keep")
            self.assertEqual(run.status, 0, run.stderr)
            [kept] = check_folders(card.folder)
            tag = kept[len("boardsuite-card-"):]
            self.assertIn("\nFiles: kept 2 in %s/%s\nEnd of check\n" % (card.folder, kept), run.file(LOG))
            again = self.check(card.folder, "--fill-limit", "1M", "--file-size", "1M")
            self.assertEqual(again.status, 0, again.stderr)
            self.assertEqual(check_folders(card.folder), [kept])
            self.assertEqual(sorted(os.listdir(os.path.join(card.folder, kept))),
                             ["fill-%s-0001" % tag, "fill-%s-0002" % tag])
        self.assertNotIn("Removed: ", again.file(LOG))

    def test_a_results_file_that_cannot_be_written_is_said(self):
        with storage_bed.genuine_card(size=64 * MiB) as card:
            self.assert_results_kept_from_a_full_disk(options()["program"], "--folder", card.folder, "--fill-only",
                                                      "--fill-limit", "1M", results=LOG)
            self.assert_nothing_left(card.folder)


class FailingDisk(Card):
    def test_a_write_the_card_fails_ends_the_write_there(self):
        # The loop device's writes fail once its image's tmpfs is full, long before the
        # file system above it thinks itself full.
        with storage_bed.failing_disk(room=8 * MiB) as disk:
            run = self.check(disk.folder, "--fill-limit", "32M", "--file-size", "1M")
        self.assertEqual(run.status, 1, run.stderr)
        text = run.file(LOG)
        ended = re.search(r"\nFill write ended: (\d+) bytes: a write failed: (?:No space left on device|"
                          r"Input/output error|Read-only file system)\n", text)
        self.assertTrue(ended, text)
        written = int(ended.group(1))
        self.assertLess(written, 32 * MiB)
        blocks = blocks_of(text)
        self.assertEqual(sum(blocks.values()), written // BLOCK)
        self.assertIn("\nEnd of check\n", text)


class FuseCards(Card):
    fuse = True

    def test_a_counterfeit_wraps_at_its_real_size(self):
        pool, limit = 16 * MiB, 24 * MiB
        with fuse_cards.fuse_card(**fuse_cards.counterfeit(reports=64 * MiB, pool=pool)) as card:
            run = self.check(card.folder, "--fill-limit", limit, "--file-size", "4M")
            self.assert_nothing_left(card.folder)
        self.assertEqual(run.status, 1, run.stderr)
        text = run.file(LOG)
        # What was written last holds; what the pool's size before it overwrote is lost.
        self.assertEqual(blocks_of(text), dict(ok=pool // BLOCK, changed=0, corrupted=0,
                                               overwritten=(limit - pool) // BLOCK, unreadable=0))
        self.assertEqual(line_value(text, "Fill wraps: "), pool)
        self.assertEqual(line_value(text, "Fill first failed: "), 0)
        self.assertRegex(text, r"\nDevice: 0:\d+\n")
        self.assertIn("\nFiles: removed 6\nEnd of check\n", text)

    def test_a_failing_card_is_counted_block_by_block(self):
        unreadable, flipped = (MiB, MiB + 64 * 1024), (2 * MiB, 2 * MiB + 8 * 1024)
        with fuse_cards.fuse_card(**fuse_cards.failing(reports=32 * MiB, unreadable=unreadable,
                                                       flipped=flipped)) as card:
            run = self.check(card.folder, "--fill-limit", "4M", "--file-size", "1M", "--margin", "0")
            self.assert_nothing_left(card.folder)
        self.assertEqual(run.status, 1, run.stderr)
        text = run.file(LOG)
        bad = (unreadable[1] - unreadable[0]) // BLOCK
        changed = (flipped[1] - flipped[0]) // BLOCK
        self.assertEqual(blocks_of(text), dict(ok=4 * MiB // BLOCK - bad - changed, changed=changed, corrupted=0,
                                               overwritten=0, unreadable=bad))
        self.assertEqual(line_value(text, "Fill first failed: "), unreadable[0])
        self.assertNotIn("Fill wraps", text)

    def slow_card(self, reports=32 * MiB):
        # Every write of the check's (1 MiB requests) waits: a fill that takes seconds.
        return fuse_cards.fuse_card(reports=reports, slow_writes=0.05, small=2 * MiB)

    def test_a_stop_mid_fill_leaves_no_fill_file(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name), self.slow_card() as card:
                if os.path.exists(os.path.join(self.folder, LOG)):
                    os.unlink(os.path.join(self.folder, LOG))
                process = self.start(card.folder, "--fill-limit", "24M", "--file-size", "4M", "--step-size", "1M")
                self.wait_for_text(LOG, "Fill write: 1048576 bytes")
                process.send_signal(sig)
                try:
                    process.wait(timeout=30)
                finally:
                    self.reap(process)
                self.assertEqual(process.returncode, 128 + sig)
                self.assert_nothing_left(card.folder)
                self.assertEqual(os.listdir(card.folder), [])
                text = self.log()
                self.assertRegex(text, r"\nFill blocks: ok 0, changed 0, corrupted 0, overwritten 0, unreadable 0 "
                                       r"\(4096 bytes each\)\nFiles: removed [1-6]\nStopped: by a signal\n$")

    def test_a_killed_checks_leftovers_go_and_a_live_ones_stay(self):
        with self.slow_card() as card:
            process = self.start(card.folder, "--fill-limit", "24M", "--file-size", "1M", "--step-size", "1M")
            self.wait_for_text(LOG, "Fill write: 1048576 bytes")
            self.reap(process)  # killed: it leaves its files, as a power cut would
            [killed] = check_folders(card.folder)
            tag = killed[len("boardsuite-card-"):]
            left = os.path.join(card.folder, killed)
            files = [name for name in os.listdir(left) if name.startswith("fill-")]
            size = sum(os.path.getsize(os.path.join(left, name)) for name in files)
            self.assertGreater(size, 0)
            # A live check's sub-folder, its lock held, and one kept without its lock.
            live = os.path.join(card.folder, "boardsuite-card-00000000000000aa")
            kept = os.path.join(card.folder, "boardsuite-card-00000000000000bb")
            for folder in (live, kept):
                os.mkdir(folder, 0o700)
                with open(os.path.join(folder, "fill-%s-0001" % folder[-16:]), "wb") as handle:
                    handle.write(b"x" * BLOCK)
            holder = open(os.path.join(live, "lock"), "w")
            fcntl.flock(holder, fcntl.LOCK_EX)
            try:
                run = self.check(card.folder, "--fill-limit", "1M", "--file-size", "1M")
            finally:
                holder.close()
            self.assertEqual(run.status, 0, run.stderr)
            self.assertEqual(check_folders(card.folder), [os.path.basename(live), os.path.basename(kept)])
            self.assertEqual(sorted(os.listdir(live)), ["fill-00000000000000aa-0001", "lock"])
            self.assertEqual(sorted(os.listdir(kept)), ["fill-00000000000000bb-0001"])
        text = run.file(LOG)
        runs = text.split("cardcheck: card check of ")
        self.assertEqual(len(runs), 3)
        self.assertRegex(runs[2], r"\nDirect I/O: [^\n]+\nRemoved: %d files, %d bytes, of a check that did not end "
                                  r"\(tag %s\)\nFill: " % (len(files), size, tag))
        self.assertEqual(runs[2].count("Removed: "), 1)

    def test_another_writer_filling_the_disk_ends_the_write_there(self):
        with self.slow_card(reports=16 * MiB) as card:
            process = self.start(card.folder, "--fill-limit", "12M", "--margin", "0", "--file-size", "4M",
                                 "--step-size", "1M")
            try:
                self.wait_for_text(LOG, "Fill write: 1048576 bytes")
                process.send_signal(signal.SIGSTOP)
                other = os.open(os.path.join(card.folder, "other"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
                try:
                    while True:
                        os.write(other, b"o" * MiB)
                except OSError:
                    pass
                finally:
                    os.close(other)
                process.send_signal(signal.SIGCONT)
                process.wait(timeout=120)
            finally:
                self.reap(process)
            self.assert_nothing_left(card.folder)
            self.assertEqual(os.listdir(card.folder), ["other"])
        self.assertEqual(process.returncode, 1)
        text = self.log()
        ended = re.search(r"\nFill write ended: (\d+) bytes: the disk is full \(another writer took the space\)\n",
                          text)
        self.assertTrue(ended, text)
        written = int(ended.group(1))
        self.assertGreaterEqual(written, MiB)
        self.assertLess(written, 12 * MiB)
        # What was written is still checked, and held.
        self.assertEqual(blocks_of(text), dict(ok=written // BLOCK, changed=0, corrupted=0, overwritten=0,
                                               unreadable=0))
        self.assertIn("\nEnd of check\n", text)


class Refusals(Card):
    def test_a_folder_on_ram_is_refused(self):
        with self.tmpfs("size=64m") as folder:
            run = self.check(folder)
            self.assertEqual(os.listdir(folder), [])
        self.assertEqual(run.status, 2)
        self.assertEqual(run.stderr, "cardcheck: the folder is on RAM: no card to check\n")
        self.assertRegex(run.file(LOG), r"^cardcheck: card check of %s\nTag: [0-9a-f]{16}\nDevice: 0:\d+\n"
                                        r"Refused: the folder is on RAM: no card to check\n$" % re.escape(folder))

    def test_an_overlay_keeping_its_writes_on_ram_is_refused(self):
        # A board's read-only root with its writes in memory: an overlay whose upper
        # folder is on a tmpfs, over a lower folder on this machine's disk.
        lower, merged = os.path.join(self.folder, "lower"), os.path.join(self.folder, "merged")
        os.mkdir(lower)
        os.mkdir(merged)
        with self.tmpfs("size=64m") as ram:
            os.mkdir(os.path.join(ram, "upper"))
            os.mkdir(os.path.join(ram, "work"))
            storage_bed.run("mount", "-t", "overlay", "overlay", "-o", "lowerdir=%s,upperdir=%s/upper,workdir=%s/work"
                            % (lower, ram, ram), merged)
            try:
                run = self.check(merged)
                left = os.listdir(merged)
            finally:
                storage_bed.run("umount", merged)
        self.assertEqual(run.status, 2, run.stderr)
        self.assertEqual(run.stderr, "cardcheck: the folder is on RAM: no card to check\n")
        self.assertEqual(left, [])

    def test_bad_usage_is_refused_before_anything_is_made(self):
        for words in ([], ["--folder", self.folder, "--fill-only", "--speed-only"],
                      ["--folder", self.folder, "--file-size", "1000"],
                      ["--folder", os.path.join(self.folder, "none")]):
            with self.subTest(words=words):
                run = self.run_program(options()["program"], *words)
                self.assertEqual(run.status, 2)
                self.assertRegex(run.stderr, r"^cardcheck: .+\n\(cardcheck --help shows the usage\)\n$")
                self.assertEqual(os.listdir(self.folder), [])

    def test_a_folder_it_cannot_write_in_is_refused(self):
        with storage_bed.genuine_card(size=64 * MiB) as card:
            storage_bed.run("mount", "-o", "remount,ro", card.folder)
            run = self.check(card.folder)
        self.assertEqual(run.status, 2)
        why = r"the folder cannot be used: cannot make %s/boardsuite-card-[0-9a-f]{16}: Read-only file system" % (
            re.escape(card.folder))
        self.assertRegex(run.stderr, r"^cardcheck: %s\n$" % why)
        self.assertRegex(run.file(LOG), r"\nDevice: 7:\d+ %s\nRefused: %s\n$" % (card.name, why))

    def test_too_little_room_is_refused(self):
        card = os.path.join(self.folder, "card")
        os.mkdir(card)
        run = self.check(card, "--margin", "1T")
        self.assertEqual(run.status, 2)
        self.assertEqual(run.stderr, "cardcheck: too little free space to fill\n")
        self.assertRegex(run.file(LOG), r"\nFill: card \d+ bytes, free \d+ bytes, margin 1099511627776 bytes, "
                                        r"filling 0 bytes in 0 files\nRefused: too little free space to fill\n$")
        self.assertEqual(os.listdir(card), [])

    def test_links_in_a_check_folders_place_are_never_followed(self):
        with storage_bed.genuine_card(size=64 * MiB) as card:
            outside = os.path.join(card.folder, "outside")
            os.mkdir(outside)
            victim = os.path.join(outside, "fill-00000000000000cc-0001")
            with open(victim, "wb") as handle:
                handle.write(b"v" * BLOCK)
            open(os.path.join(outside, "lock"), "w").close()
            # A link in a sub-folder's place, to a folder that looks like one.
            os.symlink(outside, os.path.join(card.folder, "boardsuite-card-00000000000000cc"))
            # A killed check's sub-folder holding a link of a fill file's name, and a file.
            stale = os.path.join(card.folder, "boardsuite-card-00000000000000dd")
            os.mkdir(stale, 0o700)
            open(os.path.join(stale, "lock"), "w").close()
            os.symlink(victim, os.path.join(stale, "fill-00000000000000dd-0001"))
            with open(os.path.join(stale, "fill-00000000000000dd-0002"), "wb") as handle:
                handle.write(b"s" * 2 * BLOCK)
            run = self.check(card.folder, "--fill-limit", "1M", "--file-size", "1M")
            self.assertEqual(run.status, 0, run.stderr)
            self.assertEqual(sorted(os.listdir(outside)), ["fill-00000000000000cc-0001", "lock"])
            with open(victim, "rb") as handle:
                self.assertEqual(handle.read(), b"v" * BLOCK)
            self.assertTrue(os.path.islink(os.path.join(card.folder, "boardsuite-card-00000000000000cc")))
            self.assertEqual(os.listdir(stale), ["fill-00000000000000dd-0001"])
            self.assertTrue(os.path.islink(os.path.join(stale, "fill-00000000000000dd-0001")))
        text = run.file(LOG)
        self.assertIn("\nRemoved: 1 files, 8192 bytes, of a check that did not end (tag 00000000000000dd)\n", text)
        self.assertNotIn("00000000000000cc", text)


if __name__ == "__main__":
    main(all_skipped_status=77)
