"""Writes fixtures/kernel-storage-lines.txt anew: the real kernel's records, as /dev/kmsg
gives them, of the failing disk filled (failed writes, buffer errors, the journal aborted,
the file system read-only) and of the unreadable device read (failed reads). As root:
    python3 tests/storage_bed/record_kernel_lines.py
The kernel's own records only (facility 0): of the beds' devices, and the rate limit's
word of how many it held back."""
import os
import re
import sys

import fuse_cards
import kernel_log
import storage_bed

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "kernel-storage-lines.txt")


def ours(records, device):
    name = os.path.basename(device)
    # The rate limit's own word names no device: kept, the reader meets it too.
    return [r for r in records if r.kernel and (re.search(r"\b%s\b" % name, r.message)
                                                or r.message.endswith("callbacks suppressed"))]


def main():
    why = storage_bed.unavailable(fuse=True)
    if why:
        sys.exit("record_kernel_lines: " + why)
    kept = []
    with kernel_log.KernelLog() as log:
        with storage_bed.failing_disk() as disk:
            storage_bed.fill(disk)
            device = disk.device
        kept += ours(log.read_until(lambda records: any("Remounting" in r.message for r in records)), device)
    with kernel_log.KernelLog() as log:
        start = 1 << 20
        with fuse_cards.unreadable_device(unreadable=(start, start + (64 << 10))) as device:
            def again():
                fd = os.open(device, os.O_RDONLY)
                try:
                    os.pread(fd, 1 << 16, start)
                except OSError:
                    pass
                finally:
                    os.close(fd)
            again()
            kept += ours(log.read_until(lambda records: any("async page read" in r.message for r in records)
                                        and any(r.message.startswith("I/O error") for r in records),
                                        again=again), device)
    os.makedirs(os.path.dirname(FIXTURE), exist_ok=True)
    kernel_log.write_fixture(FIXTURE, kept)
    print("%d records in %s" % (len(kept), FIXTURE))


if __name__ == "__main__":
    main()
