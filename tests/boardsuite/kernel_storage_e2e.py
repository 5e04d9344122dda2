"""boardsuite end to end: a storage load on a disk whose writes the real kernel fails (the
storage bed's ext4 over a loop device on a tmpfs too small for it) has the kernel's storage
lines in its verdict, as root on a machine with loop devices; skipped elsewhere."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "storage_bed"))

import storage_bed  # noqa: E402
from kernel_e2e import STEADY, KernelBoard  # noqa: E402
from suite_e2e import main  # noqa: E402


class KernelStorage(KernelBoard):
    def setUp(self):
        why = storage_bed.unavailable()
        if why:
            self.skipTest(why)
        storage_bed.remove_stale()
        super().setUp()

    def test_a_disk_whose_writes_fail_is_in_the_verdict(self):
        # Four files of 2 MB each: twice the room the disk's image has under it.
        with storage_bed.failing_disk() as disk:
            session = self.start_on("failing", STEADY, "storage", "--copies", "1", "--patterns", "8",
                                    "--repeats", "4", "--folder", disk.folder)
            status, out, err = self.ended(session)
            name = disk.name
        self.assertIn(status, (0, 1), out + err)
        found = re.search(r"(?m)^ Kernel: storage (\d+) lines? (from \d+:\d\d(?: before the load)? to |at )"
                          r"\d+:\d\d (into|before) the load: .+$", out)
        self.assertTrue(found, out + err)
        kernel = self.summary_of("failing")["kernel"]
        storage = kernel["classes"]["storage"]
        self.assertEqual(storage["count"], int(found.group(1)))
        # The bed's own device in the kernel's words, whatever else this machine logged meanwhile.
        ours = [line["text"] for line in storage["lines"] if re.search(r"\b%s\b" % name, line["text"])]
        self.assertTrue(ours, storage["lines"])
        self.assertTrue(any(re.search(r"critical space allocation error, dev %s\b|Buffer I/O error on dev(ice)? %s\b|"
                                      r"EXT4-fs (error|warning) \(device %s\)" % (name, name, name), line)
                            for line in ours), ours)
        self.assertTrue(0 <= storage["first_seconds"] <= storage["last_seconds"] <= self.summary_of("failing")["seconds"])
        # Without --fail-on kernel the storage lines are the verdict's note.
        self.assertRegex(out, r"(?m)^ Note: the kernel reported storage errors: storage \d+ line")
        # A line after the last sample is in no row: the load may fail at once.
        self.assertLessEqual(sum(int(row["kernel_lines"]) for row in self.samples_of("failing")), storage["count"])


if __name__ == "__main__":
    main(all_skipped_status=77)
