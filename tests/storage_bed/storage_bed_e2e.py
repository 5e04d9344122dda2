"""The storage beds themselves: the failing disk makes the real kernel log its storage errors
in /dev/kmsg, the cards hold, lose, fail or crawl as they are made to, and nothing of any
bed is left after it, a failed test included. Needs root; skips where this machine has no
loop devices or FUSE, saying why."""
import errno
import mmap
import os
import re
import subprocess
import time
import unittest

import fuse_cards
import kernel_log
import storage_bed
from suite_e2e import main

BLOCK = 4096


class Bed(storage_bed.Beds, unittest.TestCase):
    def kernel_lines(self, records, device):
        name = os.path.basename(device)
        return [r.message for r in records if r.kernel and re.search(r"\b%s\b" % name, r.message)]


# The kernel's own lines of a failed write; the block layer's and the buffer's are
# rate-limited for all devices at once (ten in five seconds), the file system's per mount.
RATE_LIMITED = (r"error, dev %s, sector \d+ op 0x1:\(WRITE\)",
                r"Buffer I/O error on device %s, logical block \d+")
PER_MOUNT = (r"EXT4-fs warning \(device %s\): ext4_end_bio:\d+: I/O error",
             r"Aborting journal on device %s-8\.",
             r"EXT4-fs error \(device %s\): .*Detected aborted journal",
             r"EXT4-fs \(%s\): Remounting filesystem read-only")


class FailingDisk(Bed):
    def test_the_kernel_logs_the_failed_writes(self):
        # Another test's errors may have spent the block layer's allowance: a fresh disk
        # once its window has passed.
        for attempt in range(3):
            with kernel_log.KernelLog() as log:
                with storage_bed.failing_disk() as disk:
                    errors = storage_bed.fill(disk)
                    self.assertIn(errno.ENOSPC, errors)
                    self.assertEqual(errors[-1], errno.EROFS)
                    # The remount is the file system's work after the failed call.
                    records = log.read_until(lambda records: re.search(
                        PER_MOUNT[-1] % disk.name, "\n".join(self.kernel_lines(records, disk.device))))
            said = "\n".join(self.kernel_lines(records, disk.device))
            for pattern in PER_MOUNT:
                self.assertRegex(said, pattern % disk.name)
            if all(re.search(pattern % disk.name, said) for pattern in RATE_LIMITED):
                break
            time.sleep(5.5)
        for pattern in RATE_LIMITED:
            self.assertRegex(said, pattern % disk.name)
        self.assertNotIn(disk.device, storage_bed.loop_devices())

    def test_everything_goes_when_the_test_fails_inside(self):
        with self.assertRaises(ZeroDivisionError):
            with storage_bed.failing_disk() as disk:
                open(os.path.join(disk.folder, "kept"), "w").close()
                1 / 0
        self.assertNotIn(disk.device, storage_bed.loop_devices())
        self.assertFalse(os.path.exists(disk.folder))


class KernelLog(Bed):
    def test_a_line_written_to_kmsg_is_not_the_kernels(self):
        mark = "storage-bed-mark-%d" % os.getpid()
        with kernel_log.KernelLog() as log:
            with open("/dev/kmsg", "w") as kmsg:
                kmsg.write("<3>%s\n" % mark)
            records = [r for r in log.read() if mark in r.message]
        self.assertEqual(len(records), 1)
        self.assertEqual((records[0].facility, records[0].level, records[0].kernel), (1, 3, False))


class GenuineCard(Bed):
    def test_what_is_written_is_read_back(self):
        with kernel_log.KernelLog() as log:
            with storage_bed.genuine_card(size=64 << 20) as card:
                self.assertGreater(os.statvfs(card.folder).f_bavail * BLOCK, 48 << 20)
                written = write_blocks(os.path.join(card.folder, "fill"), 2048)
                read = read_blocks(os.path.join(card.folder, "fill"), 2048)
                self.assertEqual(whose(read, written), list(range(2048)))
            self.assertEqual([line for line in self.kernel_lines(log.read(), card.device) if "error" in line], [])


class FuseCards(Bed):
    fuse = True

    def test_a_counterfeit_keeps_only_its_pool(self):
        pool = 1 << 20
        with fuse_cards.fuse_card(**fuse_cards.counterfeit(reports=8 << 20, pool=pool)) as card:
            self.assertEqual(os.statvfs(card.folder).f_blocks * BLOCK, 8 << 20)
            os.mkdir(os.path.join(card.folder, "fill"))
            path = os.path.join(card.folder, "fill", "data")
            written = write_blocks(path, 2 * pool // BLOCK)
            read = read_blocks(path, 2 * pool // BLOCK)
        # Each block of the first pool's worth holds the one written a pool later.
        self.assertEqual(whose(read, written), list(range(pool // BLOCK, 2 * pool // BLOCK)) * 2)

    def test_a_failing_card_fails_and_flips_exactly_its_ranges(self):
        unreadable, flipped = (16 * BLOCK, 20 * BLOCK), (40 * BLOCK, 42 * BLOCK)
        with fuse_cards.fuse_card(reports=1 << 20, unreadable=unreadable, flipped=flipped) as card:
            path = os.path.join(card.folder, "data")
            written = write_blocks(path, 64)
            read = read_blocks(path, 64)
        failed = [n for n, block in enumerate(read) if block is None]
        changed = [n for n, block in enumerate(read) if block is not None and block != written[n]]
        self.assertEqual(failed, list(range(16, 20)))
        self.assertEqual(changed, [40, 41])
        self.assertEqual(bin(int.from_bytes(read[40], "big") ^ int.from_bytes(written[40], "big")).count("1"), 1)

    def test_a_slow_card_waits_before_each_small_write(self):
        with fuse_cards.fuse_card(**fuse_cards.slow(reports=1 << 20, seconds=0.01)) as card:
            began = time.monotonic()
            write_blocks(os.path.join(card.folder, "data"), 20)
            # A lower bound only: a busy machine makes it later, never sooner.
            self.assertGreaterEqual(time.monotonic() - began, 20 * 0.01)

    def test_an_unreadable_device_makes_the_kernel_log_read_errors(self):
        start = 1 << 20
        with kernel_log.KernelLog() as log:
            with fuse_cards.unreadable_device(unreadable=(start, start + (64 << 10))) as device:
                name = os.path.basename(device)
                expected = (r"I/O error, dev %s, sector %d op 0x0:\(READ\)" % (name, start // 512),
                            r"Buffer I/O error on dev %s, logical block \d+, async page read" % name)

                def read_the_bad_range():
                    fd = os.open(device, os.O_RDONLY)
                    try:
                        with self.assertRaises(OSError) as raised:
                            os.pread(fd, 1 << 16, start)
                        self.assertEqual(raised.exception.errno, errno.EIO)
                    finally:
                        os.close(fd)

                read_the_bad_range()
                records = log.read_until(lambda records: all(
                    re.search(pattern, "\n".join(self.kernel_lines(records, device))) for pattern in expected),
                    again=read_the_bad_range)
        for pattern in expected:
            self.assertRegex("\n".join(self.kernel_lines(records, device)), pattern)
        self.assertNotIn(device, storage_bed.loop_devices())

def whose(read, written):
    """For each block read, the number of the written block it holds (None for none): a
    short list to compare, where the blocks themselves would make a long diff."""
    numbers = {block: n for n, block in enumerate(written)}
    return [numbers.get(block) for block in read]


def write_blocks(path, count):
    """count blocks of random data written with O_DIRECT, each its own write: the blocks."""
    blocks = [os.urandom(BLOCK) for _ in range(count)]
    buffer = mmap.mmap(-1, BLOCK)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_DIRECT, 0o600)
    try:
        for n, block in enumerate(blocks):
            buffer[:] = block
            os.pwritev(fd, [buffer], n * BLOCK)
        os.fsync(fd)
    finally:
        os.close(fd)
    return blocks


def read_blocks(path, count):
    """The blocks read back with O_DIRECT, None for one whose read failed."""
    buffer = mmap.mmap(-1, BLOCK)
    blocks = []
    fd = os.open(path, os.O_RDONLY | os.O_DIRECT)
    try:
        for n in range(count):
            try:
                os.preadv(fd, [buffer], n * BLOCK)
                blocks.append(bytes(buffer))
            except OSError:
                blocks.append(None)
    finally:
        os.close(fd)
    return blocks


if __name__ == "__main__":
    main(all_skipped_status=77)
