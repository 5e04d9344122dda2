"""cardcheck --speed-only on the storage beds' cards: the genuine card (ext4 on a loop
device) measures random writes far above A1's 500 IOPS, the slow FUSE card, whose every
small write waits 4 ms, far below it; a card with little free room gets a smaller test
file, said; Ctrl-C or SIGTERM mid-run ends the check at once. Nothing of the test file or
its folder is left. Needs root; skips where this machine has no loop devices or FUSE."""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "storage_bed"))

import fuse_cards  # noqa: E402
import storage_bed  # noqa: E402
from suite_e2e import ProgramTest, main, options  # noqa: E402

MiB = 1 << 20
LOG = "Cardlog.txt"
A1_RANDOM_WRITE = 500
FIGURES = ("sequential write", "sequential read", "random write", "random read")


def unit(figure):
    return "MB/s" if figure.startswith("sequential") else "IOPS"


def medians(text):
    return {name: float(value) for name, value in
            re.findall(r"^Speed: (%s) (\d+\.\d\d) (?:MB/s|IOPS) \(min \d+\.\d\d, max \d+\.\d\d\)$"
                       % "|".join(FIGURES), text, re.M)}


class CardSpeeds(storage_bed.Beds, ProgramTest):
    def arguments(self, folder, size, seconds, runs):
        return ["--folder", folder, "--speed-only", "--speed-size", size, "--run-seconds", seconds, "--runs", runs]

    def speeds(self, folder, size="8M", seconds=0.5, runs=3):
        before = sorted(os.listdir(folder))  # the file system's own lost+found stays
        run = self.run_program(options()["program"], *self.arguments(folder, size, seconds, runs), timeout=300)
        self.assertEqual(sorted(os.listdir(folder)), before, "the test file or its folder was left")
        self.assertEqual(run.status, 0, run.stderr)
        return run.file(LOG)


class GenuineCard(CardSpeeds):
    def test_random_writes_above_a1(self):
        with storage_bed.genuine_card() as disk:
            text = self.speeds(disk.folder)
        runs = "".join(r"Speed run %d: %s \d+\.\d\d %s\n" % (n, figure, unit(figure))
                       for n in (1, 2, 3) for figure in FIGURES)
        figures = "".join(r"Speed: %s \d+\.\d\d %s \(min \d+\.\d\d, max \d+\.\d\d\)\n" % (figure, unit(figure))
                          for figure in FIGURES)
        self.assertRegex(text, "^" + "".join((
            r"cardcheck: card check of %s\n" % re.escape(disk.folder),
            r"Tag: [0-9a-f]{16}\n",
            r"Device: 7:\d+ %s\n" % disk.name,
            r"Direct I/O: used\n",
            r"Speed file: 8388608 bytes\n",
            runs, figures,
            r"End of check\n")) + "$")
        self.assertGreater(medians(text)["random write"], A1_RANDOM_WRITE, text)

    def test_little_room_a_smaller_file(self):
        with storage_bed.genuine_card(size=48 * MiB) as disk:
            free = os.statvfs(disk.folder)
            text = self.speeds(disk.folder, size="1G", seconds=0.2, runs=1)
        size = int(re.search(r"^Speed file: (\d+) bytes \(the free space is short\)$", text, re.M).group(1))
        # The free space less a margin of 16 MiB, in whole blocks (the check's own folder
        # may take a block or two of it).
        room = free.f_bavail * free.f_frsize - 16 * MiB
        self.assertLessEqual(size, room, text)
        self.assertGreater(size, room - 64 * 1024, text)
        self.assertEqual(size % 4096, 0)
        self.assertEqual(len(medians(text)), 4, text)

    def test_a_stop_mid_run_ends_at_once(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name), storage_bed.genuine_card(size=64 * MiB) as disk:
                if os.path.exists(os.path.join(self.folder, LOG)):
                    os.unlink(os.path.join(self.folder, LOG))
                before = sorted(os.listdir(disk.folder))
                # Runs of a minute each: only a stop looked at between operations ends it soon.
                # Run by hand in a shell's background, this script ignores SIGINT and would
                # hand that down: the check keeps a signal its starter ignored.
                process = self.start_program(options()["program"], *self.arguments(disk.folder, "8M", 60, 3),
                                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                try:
                    self.wait_for_text(LOG, "Speed file: 8388608 bytes\n")
                    time.sleep(0.5)
                    process.send_signal(sig)
                    process.wait(timeout=30)
                finally:
                    self.reap(process)
                self.assertEqual(process.returncode, 128 + sig)
                self.assertEqual(sorted(os.listdir(disk.folder)), before)
                text = self.run_file()
                self.assertTrue(text.endswith("\nSpeed file: 8388608 bytes\nStopped: by a signal\n"), text)

    def run_file(self):
        with open(os.path.join(self.folder, LOG), encoding="latin-1") as handle:
            return handle.read()


class SlowCard(CardSpeeds):
    fuse = True

    def test_random_writes_below_a1(self):
        with fuse_cards.fuse_card(**fuse_cards.slow()) as card:
            text = self.speeds(card.folder)
        self.assertIn("\nSpeed file: 8388608 bytes\n", text)
        # Each 4 KiB write waits 4 ms on the card: 250 a second at the very most.
        random_write = medians(text)["random write"]
        self.assertLess(random_write, A1_RANDOM_WRITE, text)
        self.assertGreater(random_write, 0, text)


if __name__ == "__main__":
    main(all_skipped_status=77)
