"""The kernel's log as a test reads it: /dev/kmsg opened without blocking and positioned at
its end, so that read() gives only what was logged since, one record a read, in the
record format PRIORITY,SEQUENCE,MICROSECONDS,FLAGS;MESSAGE with the continuation lines
( SUBSYSTEM=..., DEVICE=...) that follow it.

    with KernelLog() as log:
        ...            # what makes the kernel speak
        records = log.read()
        storage = [r for r in records if r.kernel and "dev loop3" in r.message]
"""
import errno
import os
import time
from collections import namedtuple

KMSG = "/dev/kmsg"

Record = namedtuple("Record", "facility level sequence microseconds flags message continuation raw")
Record.kernel = property(lambda self: self.facility == 0, doc="the kernel's own (facility 0), not a writer's")


def parse(raw):
    """One record as /dev/kmsg hands it out (bytes or text), or None where it is not one."""
    text = raw.decode("utf-8", "backslashreplace") if isinstance(raw, bytes) else raw
    head, sep, rest = text.partition(";")
    fields = head.split(",")
    if not sep or len(fields) < 4:
        return None
    try:
        priority, sequence, microseconds = int(fields[0]), int(fields[1]), int(fields[2])
    except ValueError:
        return None
    lines = rest.rstrip("\n").split("\n")
    return Record(priority >> 3, priority & 7, sequence, microseconds, fields[3], lines[0],
                  tuple(line[1:] for line in lines[1:] if line.startswith(" ")), text)


class KernelLog:
    def __init__(self, path=KMSG):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        # A device positions at its end; a fixture file in its place is read from its start.
        try:
            os.lseek(self.fd, 0, os.SEEK_END if path == KMSG else os.SEEK_SET)
        except OSError:
            pass
        # Records the ring dropped before they were read (EPIPE), in number of reads that said so.
        self.gaps = 0

    def read(self):
        """Every record logged since the last read (or the opening), in order."""
        records = []
        while True:
            try:
                raw = os.read(self.fd, 8192)
            except BlockingIOError:
                break
            except OSError as error:
                if error.errno == errno.EPIPE:
                    self.gaps += 1
                    continue
                raise
            if not raw:
                break
            record = parse(raw)
            if record:
                records.append(record)
        return records

    def read_until(self, found, again=None, timeout=15.0):
        """Reads until found(all records read so far) holds or timeout seconds passed, calling
        again() between reads: the kernel's block-layer and buffer messages are rate-limited
        (ten in five seconds, for every device at once), so a line may come only when the
        same fault is met again after the limit's window. Gives all records read."""
        records = self.read()
        deadline = time.monotonic() + timeout
        while not found(records) and time.monotonic() < deadline:
            time.sleep(0.5)
            if again:
                again()
            records += self.read()
        return records

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def write_fixture(path, records):
    """Records as /dev/kmsg gave them, one after the other: the reader's input format."""
    with open(path, "w", encoding="utf-8") as handle:
        for record in records:
            handle.write(record.raw if record.raw.endswith("\n") else record.raw + "\n")


def read_fixture(path):
    """The records of a file written by write_fixture (comments '#' and blank lines left out)."""
    records, current = [], []
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith(" ") and current:
                current.append(line)
                continue
            if current:
                records.append(parse("".join(current)))
            current = [line]
    if current:
        records.append(parse("".join(current)))
    return records
