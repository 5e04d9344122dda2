"""Storage made of real kernel parts, for tests of what a program and the kernel make of it:
a disk whose writes the kernel fails (failing_disk), a genuine card (genuine_card), and
FUSE cards that lie about their room, fail or crawl (fuse_card.py, through fuse_card()).

Every bed mounts in a private mount namespace of the test's own process (the programs
it starts inherit it), so no mount of it is seen elsewhere or outlives the process; its
loop devices are set up by mount with autoclear, so they go with their mount. Each bed's
context manager takes down what it made even when the test fails, and every name it makes
starts with PREFIX<pid>, so remove_stale() finds what a killed run left.

Where a bed cannot be had, unavailable(...) says why, for the test to skip with.
"""
import contextlib
import errno
import ctypes
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

PREFIX = "storage-bed-"
CLONE_NEWNS = 0x00020000
_private = False


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True)


def unavailable(fuse=False):
    """Why the beds (with fuse: the FUSE cards too) cannot be made here, or None."""
    if os.geteuid() != 0:
        return "the storage beds need root (loop devices, mounts)"
    for tool in ("losetup", "mkfs.ext4", "mount", "umount"):
        if not shutil.which(tool):
            return "%s is missing" % tool
    if not os.path.exists("/dev/loop-control"):
        return "this kernel has no loop devices (/dev/loop-control is missing)"
    if not os.path.exists("/dev/kmsg"):
        return "/dev/kmsg is missing"
    if fuse:
        from fuse_cards import fuse_unavailable
        return fuse_unavailable()
    return None


def private_mounts():
    """Puts this process in a mount namespace of its own, once: what it mounts from then on
    is seen by it and its children only, and goes when the last of them ends."""
    global _private
    if _private:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNS)")
    run("mount", "--make-rprivate", "/")
    _private = True


def loop_devices():
    """{device: backing file} of every loop device in use."""
    listed = run("losetup", "--json", "--list", "--output", "NAME,BACK-FILE", check=False).stdout
    if not listed.strip():
        return {}
    return {entry["name"]: entry.get("back-file") or "" for entry in json.loads(listed)["loopdevices"]}


def our_mounts(tag=PREFIX):
    with open("/proc/self/mountinfo") as handle:
        return [line.split()[4] for line in handle if tag in line.split()[4]]


def leftovers(tag=PREFIX):
    """What of the beds (of this tag) is still there: loop devices, mounts, folders."""
    found = ["loop device %s over %s" % item for item in loop_devices().items() if tag in item[1]]
    found += ["mount %s" % point for point in our_mounts(tag)]
    found += ["folder %s" % os.path.join(tempfile.gettempdir(), name)
              for name in os.listdir(tempfile.gettempdir()) if name.startswith(tag)]
    return found


class Beds:
    """Mixed in before a TestCase whose tests make beds: skipped where none can be had
    (fuse: the FUSE cards too), what killed runs left removed first, and nothing of this
    process's own left after each test."""
    fuse = False

    def setUp(self):
        why = unavailable(fuse=self.fuse)
        if why:
            self.skipTest(why)
        remove_stale()
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.assertEqual(leftovers("%s%d-" % (PREFIX, os.getpid())), [])


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def remove_stale():
    """Removes loop devices and folders of beds whose maker is gone (a killed run); those of a
    living process are never touched."""
    for device, backing in loop_devices().items():
        found = re.search(re.escape(PREFIX) + r"(\d+)-", backing)
        if found and not _alive(int(found.group(1))):
            run("losetup", "--detach", device, check=False)
    for name in os.listdir(tempfile.gettempdir()):
        found = re.match(re.escape(PREFIX) + r"(\d+)-", name)
        if found and not _alive(int(found.group(1))):
            path = os.path.join(tempfile.gettempdir(), name)
            for point in sorted(our_mounts(path), reverse=True):
                run("umount", "-l", point, check=False)
            shutil.rmtree(path, ignore_errors=True)


@contextlib.contextmanager
def _folder(role):
    folder = tempfile.mkdtemp(prefix="%s%d-%s-" % (PREFIX, os.getpid(), role))
    try:
        yield folder
    finally:
        for point in sorted(our_mounts(folder), reverse=True):
            if run("umount", point, check=False).returncode != 0:
                run("umount", "-l", point, check=False)
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def _mounted(source, point, *options):
    os.makedirs(point, exist_ok=True)
    run("mount", *options, source, point)
    try:
        yield point
    finally:
        # A file system whose writes fail may still be flushing: lazily, if it is busy.
        if run("umount", point, check=False).returncode != 0:
            run("umount", "-l", point, check=False)


def _loop_of(image):
    for device, backing in loop_devices().items():
        if backing == image:
            return device
    raise RuntimeError("no loop device over %s" % image)


def _make_ext4(image, size, journal):
    with open(image, "wb") as handle:
        handle.truncate(size)
    # Lazy initialisation and no discard: mkfs writes only the few blocks it must.
    run("mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=1,lazy_journal_init=1,nodiscard",
        *(["-J", "size=1"] if journal else ["-O", "^has_journal"]), image)


class Disk:
    """A mounted ext4 on a loop device: folder is where a test writes, device /dev/loopN,
    name loopN as the kernel's lines name it, image the file under it."""

    def __init__(self, folder, device, image):
        self.folder, self.device, self.image = folder, device, image
        self.name = os.path.basename(device)

    def __repr__(self):
        return "Disk(%s on %s over %s)" % (self.folder, self.device, self.image)


@contextlib.contextmanager
def failing_disk(room=4 << 20, size=64 << 20, journal=True):
    """An ext4 of size bytes over an image file on a tmpfs of only room bytes, mounted with
    errors=remount-ro. Writes are taken into the page cache; once the flushed blocks pass
    the room, the loop device's writes fail (ENOSPC from the tmpfs) and the kernel logs
    block-layer, buffer and EXT4-fs lines naming the device, aborts the journal and remounts
    the file system read-only. fill(disk) makes that happen at once."""
    private_mounts()
    with _folder("failing") as base:
        with _mounted("tmpfs", os.path.join(base, "room"), "-t", "tmpfs", "-o", "size=%d,mode=0700" % room):
            image = os.path.join(base, "room", "disk.img")
            _make_ext4(image, size, journal)
            with _mounted(image, os.path.join(base, "disk"), "-o", "loop,errors=remount-ro"):
                yield Disk(os.path.join(base, "disk"), _loop_of(image), image)


def fill(disk, chunk=1 << 20, most=None):
    """Writes files of chunk bytes with fsync on the disk, past the failed writes, until the
    kernel has remounted it read-only (EROFS) or most bytes were tried: the kernel has then
    logged its block-layer, buffer and EXT4-fs errors. Gives the errors met, in order."""
    if most is None:
        device = os.statvfs(disk.folder)
        most = 2 * device.f_blocks * device.f_frsize
    data = os.urandom(chunk)
    tried, index, errors = 0, 0, []
    while tried < most:
        index += 1
        tried += chunk
        try:
            fd = os.open(os.path.join(disk.folder, "fill-%d" % index), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            try:
                os.write(fd, data)
                os.fsync(fd)
            finally:
                os.close(fd)
        except OSError as error:
            errors.append(error.errno)
            if error.errno == errno.EROFS:
                break
            # The journal's commit fails too and aborts it at once: the file system's own
            # messages are few (they are rate-limited per mount) before its remount.
            _syncfs(disk.folder)
    return errors


def _syncfs(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        ctypes.CDLL(None, use_errno=True).syncfs(fd)
    finally:
        os.close(fd)


@contextlib.contextmanager
def genuine_card(size=256 << 20):
    """A card that holds what it says: ext4 over a loop device over a sparse file of size
    bytes (on this machine's own disk, which holds what is written to it)."""
    private_mounts()
    with _folder("genuine") as base:
        image = os.path.join(base, "card.img")
        _make_ext4(image, size, journal=True)
        with _mounted(image, os.path.join(base, "card"), "-o", "loop"):
            yield Disk(os.path.join(base, "card"), _loop_of(image), image)


def wait_until(test, timeout=30.0, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(step)
    return test()
