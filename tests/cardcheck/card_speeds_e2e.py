"""The class speeds on the storage beds' cards: the slow FUSE card, whose every small write
waits 4 ms, measures random writes far below A1's 500 IOPS; the genuine card, ext4 on a
loop device, far above it. Nothing of the test file or its folder is left. Needs root;
skips where this machine has no loop devices or FUSE, saying why."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "storage_bed"))

import fuse_cards  # noqa: E402
import storage_bed  # noqa: E402
from suite_e2e import ProgramTest, main, options  # noqa: E402

A1_RANDOM_WRITE = 500
FIGURE = re.compile(r"^Speed: (sequential write|sequential read|random write|random read) "
                    r"(\d+\.\d\d) (MB/s|IOPS) \(min (\d+\.\d\d), max (\d+\.\d\d)\)$", re.M)


class CardSpeeds(ProgramTest):
    fuse = False

    def setUp(self):
        super().setUp()
        why = storage_bed.unavailable(fuse=self.fuse)
        if why:
            self.skipTest(why)
        storage_bed.remove_stale()

    def tearDown(self):
        self.assertEqual(storage_bed.leftovers("%s%d-" % (storage_bed.PREFIX, os.getpid())), [])
        super().tearDown()

    def speeds(self, folder):
        """{figure: median} measured on folder: 8 MiB, three runs of half a second."""
        before = sorted(os.listdir(folder))  # the file system's own lost+found stays
        run = self.run_program(options()["probe"], folder, 8 << 20, 0.5, 3, timeout=300)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertIn("Speed file: 8388608 bytes\n", run.stdout)
        self.assertEqual(len(re.findall(r"^Speed run [123]: ", run.stdout, re.M)), 12, run.stdout)
        figures = {name: float(median) for name, median, _, _, _ in FIGURE.findall(run.stdout)}
        self.assertEqual(len(figures), 4, run.stdout)
        self.assertEqual(sorted(os.listdir(folder)), before, "the test file or its folder was left")
        return figures, run.stdout


class GenuineCard(CardSpeeds):
    def test_random_writes_above_a1(self):
        with storage_bed.genuine_card() as disk:
            figures, said = self.speeds(disk.folder)
        self.assertIn("Direct I/O: used", said)
        self.assertGreater(figures["random write"], A1_RANDOM_WRITE, said)


class SlowCard(CardSpeeds):
    fuse = True

    def test_random_writes_below_a1(self):
        with fuse_cards.fuse_card(**fuse_cards.slow()) as card:
            figures, said = self.speeds(card.folder)
        # Each 4 KiB write waits 4 ms on the card: 250 a second at the very most.
        self.assertLess(figures["random write"], A1_RANDOM_WRITE, said)
        self.assertGreater(figures["random write"], 0, said)


if __name__ == "__main__":
    main(all_skipped_status=77)
