"""boardsuite end to end: what the kernel's log said during a session, from a FIFO in
/dev/kmsg's record format (SUITE_KMSG) fed while it runs, from the real /dev/kmsg as root,
and as a user the kernel does not let read it."""
import json
import os
import re
import shutil
import subprocess
import time
import uuid

from boardsuite_e2e import ScriptedBoard, command_line
from suite_e2e import main

# The other tests' sessions read a quiet log in place of the machine's; these read the real
# one, or a fixture they name themselves.
os.environ.pop("SUITE_KMSG", None)

MEMORY = ["memory", "--copies", "1", "--seconds", "1"]
STEADY = "0 50.0 1500 0x0\n"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kernel_log", "fixtures")


def record(priority, sequence, text, at=None):
    """A record of the kernel's, dated at the monotonic clock's now unless told."""
    at = time.monotonic() if at is None else at
    return "%d,%d,%d,-;%s\n" % (priority, sequence, int(at * 1e6), text)


class KernelBoard(ScriptedBoard):
    def start_with_log(self, name, log, *args):
        self.logs = getattr(self, "logs", {})
        self.logs[name] = log
        return self.start_on(name, STEADY, *args)

    def board(self, name, profile):
        env = super().board(name, profile)
        log = getattr(self, "logs", {}).get(name)
        if log is not None:
            env["SUITE_KMSG"] = log
        return env

    def monitor_of(self, session):
        """The process id of the session's monitor, once it runs: not one of the firmware
        tool's answers, which are children of the session too."""
        for _ in range(3000):
            for task in os.listdir("/proc/%d/task" % session.pid):
                with open("/proc/%d/task/%s/children" % (session.pid, task)) as handle:
                    for pid in handle.read().split():
                        if b"Thermwatch" in command_line(pid):
                            return int(pid)
            time.sleep(0.01)
        self.fail("the session started no monitor")

    def ended(self, session):
        out, err = session.communicate(timeout=300)
        return session.returncode, out, err


class KernelFixture(KernelBoard):
    def test_classes_dated_and_gated(self):
        sessions = {}
        outputs = ["--prometheus", os.path.join(self.folder, "noted.prom"),
                   "--samples-jsonl", os.path.join(self.folder, "noted.jsonl")]
        for name, gate in (("noted", outputs), ("gated", ["--fail-on", "kernel-storage,kernel-copies"])):
            fifo = os.path.join(self.folder, name + ".kmsg")
            os.mkfifo(fifo)
            sessions[name] = (fifo, self.start_with_log(name, fifo, *(MEMORY + gate)))
        ours = {}
        for name, (fifo, session) in sessions.items():
            ours[name] = self.monitor_of(session)
            # Once the monitor has sampled, the session knows its process id for certain.
            self.wait_for_text(os.path.join(name, "Thermwatch.txt"), " ARM MHz, ", timeout=180)
            # Opened once the session reads it: the writer waits for its reader.
            with open(fifo, "w") as log:
                log.write(record(3, 10, "mmc0: card never left busy state", at=time.monotonic() - 60))
                log.write(record(3, 11, "mmc0: Timeout waiting for hardware interrupt.") + " SUBSYSTEM=mmc\n")
                log.write(record(3, 12, "Buffer I/O error on dev mmcblk0p2, logical block 524289, lost async page write"))
                log.write(record(3, 13, "Out of memory: Killed process 4321 (stranger) total-vm:912340kB"))
                log.write(record(2, 14, "raspberrypi-firmware soc:firmware: Under-voltage detected! (0x00050005)"))
                log.write(record(6, 15, "Thermwatch[%d]: segfault at 0 ip 0000555555555139 sp 00007ffd3b1c2a70 error 6" % ours[name]))
                log.write(record(6, 16, "bash[1]: segfault at 0 ip 0000555555555139 sp 00007ffd3b1c2a70 error 6"))
                log.write(record(11, 17, "mmc0: Timeout waiting for hardware interrupt. (a user wrote this)"))
                log.write(record(3, 140, "mmc0: card never left busy state"))
        said = {name: self.ended(session) for name, (_, session) in sessions.items()}

        status, out, err = said["noted"]
        self.assertEqual(status, 0, out + err)
        self.assertRegex(out, r"(?m)^ Kernel: supply 1 line at 0:\d\d into the load: raspberrypi-firmware soc:firmware: "
                              r"Under-voltage detected! \(0x00050005\)$")
        self.assertRegex(out, r"(?m)^ Kernel: storage 3 lines from 0:\d\d to 0:\d\d into the load: mmc0: Timeout waiting for "
                              r"hardware interrupt\.$")
        self.assertRegex(out, r"(?m)^ Kernel: memory 1 line at 0:\d\d into the load: Out of memory: Killed process 4321")
        self.assertRegex(out, r"(?m)^ Kernel: copies 1 line at 0:\d\d into the load: Thermwatch\[%d\]: segfault at 0" % ours["noted"])
        self.assertNotIn("Kernel: other", out)
        self.assertNotIn("a user wrote this", out)
        self.assertRegex(out, r"(?m)^ Note: the kernel reported storage errors: storage 3 lines from .*"
                              r"\(--fail-on kernel-storage fails the session on them\)$")
        self.assertRegex(out, r"(?m)^ Note: kernel log: 122 records were overwritten before they could be read$")
        self.assertRegex(out, r"(?m)^ Note: the kernel logged under-voltage at 0:\d\d into the load that the firmware's flags never "
                              r"showed: a dip between two samples$")
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS"), out)
        kernel = self.summary_of("noted")["kernel"]
        self.assertEqual((kernel["readable"], kernel["not_read"], kernel["outside"], kernel["users_records"]),
                         (True, None, 1, 1))
        storage = kernel["classes"]["storage"]
        self.assertEqual(storage["count"], 3)
        self.assertEqual([line["text"] for line in storage["lines"]][:2],
                         ["mmc0: Timeout waiting for hardware interrupt.",
                          "Buffer I/O error on dev mmcblk0p2, logical block 524289, lost async page write"])
        seconds = self.summary_of("noted")["seconds"]
        self.assertTrue(0 <= storage["first_seconds"] <= storage["last_seconds"] <= seconds, storage)
        self.assertEqual(kernel["classes"]["other"]["count"], 0)
        # Each sample's row counts the kernel's lines since the row before: all of them, once.
        rows = self.samples_of("noted")
        counted = sum(cls["count"] for cls in kernel["classes"].values())
        self.assertEqual(counted, 6)
        last = max(cls["last_seconds"] for cls in kernel["classes"].values() if cls["count"])
        in_rows = sum(int(row["kernel_lines"]) for row in rows)
        # A line after the last sample is in no row.
        if float(rows[-1]["seconds"]) >= last + 0.1:
            self.assertEqual(in_rows, counted)
        else:
            self.assertLessEqual(in_rows, counted)
        # The metrics count every class; the stream has each line as it came, a kind of
        # its own beside the samples, every line whole.
        with open(os.path.join(self.folder, "noted.prom"), encoding="utf-8") as handle:
            metrics = re.findall(r'(?m)^boardsuite_kernel_lines_total\{class="(\w+)"\} (\d+)$', handle.read())
        self.assertEqual(dict(metrics), {name: str(cls["count"]) for name, cls in kernel["classes"].items()})
        with open(os.path.join(self.folder, "noted.jsonl"), encoding="utf-8") as handle:
            stream = [json.loads(line) for line in handle.read().splitlines()]
        lines = [line["kernel"] for line in stream if "kernel" in line]
        self.assertEqual(len(stream) - len(lines), len(rows))
        self.assertEqual([(line["class"], line["text"]) for line in lines][:3],
                         [("storage", "mmc0: Timeout waiting for hardware interrupt."),
                          ("storage", "Buffer I/O error on dev mmcblk0p2, logical block 524289, lost async page write"),
                          ("memory", "Out of memory: Killed process 4321 (stranger) total-vm:912340kB")])
        self.assertEqual(len(lines), counted)
        self.assertTrue(all(0 <= line["seconds"] <= seconds and line["priority"] <= 3 for line in lines[:3]), lines)

        status, out, err = said["gated"]
        self.assertEqual(status, 1, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: --fail-on kernel-storage: storage 3 lines from 0:\d\d "
                                               r"to 0:\d\d into the load: mmc0: Timeout waiting for hardware interrupt\.; "
                                               r"--fail-on kernel-copies: copies 1 line at 0:\d\d into the load: Thermwatch\[\d+\]")
        self.assertNotIn("Note: the kernel reported storage", out)
        self.assertIn("Note: the kernel reported memory errors", out)
        self.assertEqual(self.summary_of("gated")["settings"]["fail_on"], ["kernel-storage", "kernel-copies"])


class KernelDevice(KernelBoard):
    def test_a_written_line_is_read_and_not_the_kernels(self):
        if os.geteuid() != 0:
            self.skipTest("writing and reading /dev/kmsg needs root here")
        marker = "boardsuite-e2e %s: mmc0: Timeout waiting for hardware interrupt." % uuid.uuid4().hex
        session = self.start_on("device", STEADY, *MEMORY)
        self.monitor_of(session)
        with open("/dev/kmsg", "w") as kmsg:
            kmsg.write("<3>" + marker + "\n")
        status, out, err = self.ended(session)
        self.assertEqual(status, 0, out + err)
        self.assertNotIn(marker, out)
        self.assertRegex(out, r"(?m)^ Kernel: ")
        summary = self.summary_of("device")
        kernel = summary["kernel"]
        self.assertEqual((kernel["readable"], kernel["path"]), (True, "/dev/kmsg"))
        users = [line for line in kernel["users_lines"] if line["text"] == marker]
        self.assertEqual(len(users), 1, kernel["users_lines"])
        self.assertEqual(users[0]["priority"], 3)
        self.assertTrue(0 <= users[0]["seconds"] <= summary["seconds"], users)
        for cls in kernel["classes"].values():
            self.assertNotIn(marker, [line["text"] for line in cls["lines"]])

    def test_a_user_without_the_right_is_told(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv")
        with open("/proc/sys/kernel/dmesg_restrict") as handle:
            if handle.read().strip() != "1":
                self.skipTest("kernel.dmesg_restrict is not set here")
        os.chmod(self.folder, 0o777)
        plain = self.command
        self.command = lambda program, args, prefix=None: ["setpriv", "--reuid=65534", "--regid=65534",
                                                           "--clear-groups"] + plain(program, args, prefix)
        session = self.start_on("nobody", STEADY, *(MEMORY + ["--fail-on", "kernel"]))
        status, out, err = self.ended(session)
        self.assertEqual(out.count(" Kernel: not read: /dev/kmsg needs root (kernel.dmesg_restrict=1)\n"), 1, out + err)
        self.assertEqual(status, 1, out + err)
        self.assertRegex(out.splitlines()[-1], r"^ Verdict: FAIL: --fail-on kernel: the kernel's log could not be "
                                               r"read: /dev/kmsg needs root \(kernel\.dmesg_restrict=1\)$")
        kernel = self.summary_of("nobody")["kernel"]
        self.assertEqual((kernel["readable"], kernel["not_read"]),
                         (False, "/dev/kmsg needs root (kernel.dmesg_restrict=1)"))
        self.assertEqual({row["kernel_lines"] for row in self.samples_of("nobody")}, {""})

    def test_a_machine_without_the_device_is_told(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare")
        # A /dev of its own without kmsg, as a container's, in a mount namespace of the session's.
        devices = ("mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && "
                   "mknod -m 666 /dev/urandom c 1 9 && mkdir /dev/shm && exec \"$0\" \"$@\"")
        plain = self.command
        self.command = lambda program, args, prefix=None: ["unshare", "-m", "sh", "-c", devices] + plain(program, args,
                                                                                                          prefix)
        status, out, err = self.ended(self.start_on("container", STEADY, *MEMORY))
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out.count(" Kernel: not read: /dev/kmsg does not exist here (no kernel log, as in a "
                                   "container)\n"), 1, out + err)
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS"), out)
        self.assertEqual(self.summary_of("container")["kernel"]["not_read"],
                         "/dev/kmsg does not exist here (no kernel log, as in a container)")


if __name__ == "__main__":
    main()
