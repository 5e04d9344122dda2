"""The FUSE cards of fuse_card.py, served for a test in its private mount namespace:

    with fuse_card(reports=64 << 20, pool=16 << 20) as card:    # a counterfeit
        ... write and read in card.folder ...

counterfeit(), failing() and slow() give the usual cards' arguments."""
import contextlib
import os
import shutil
import signal
import subprocess

import storage_bed

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuse_card.py")
# fusepy is Debian's (python3-fusepy), for Debian's own python.
PYTHON = "/usr/bin/python3"


def fuse_unavailable():
    if not os.path.exists("/dev/fuse"):
        return "this kernel has no FUSE (/dev/fuse is missing)"
    if not os.path.exists(PYTHON):
        return "%s is missing" % PYTHON
    found = subprocess.run([PYTHON, "-c", "import fusepy"], capture_output=True, text=True)
    if found.returncode != 0:
        return "fusepy is missing (Debian's python3-fusepy): " + (found.stderr.strip().splitlines() or [""])[-1]
    return None


class Card:
    def __init__(self, folder, server, arguments):
        self.folder, self.server, self.arguments = folder, server, arguments

    def __repr__(self):
        return "Card(%s %s)" % (self.folder, " ".join(self.arguments))


def counterfeit(reports=64 << 20, pool=16 << 20):
    return dict(reports=reports, pool=pool)


def failing(reports=32 << 20, unreadable=(1 << 20, (1 << 20) + (64 << 10)), flipped=(2 << 20, (2 << 20) + (8 << 10))):
    return dict(reports=reports, unreadable=unreadable, flipped=flipped)


def slow(reports=32 << 20, seconds=0.004, small=64 << 10):
    return dict(reports=reports, slow_writes=seconds, small=small)


def _mounted(point):
    return any(point == entry for entry in storage_bed.our_mounts(point))


@contextlib.contextmanager
def fuse_card(reports, pool=None, unreadable=None, flipped=None, slow_writes=0.0, small=64 << 10):
    """A FUSE card mounted at card.folder (see fuse_card.py for what each argument makes);
    unmounted and its server ended after, whatever happened."""
    storage_bed.private_mounts()
    arguments = ["--reports=%d" % reports]
    if pool:
        arguments.append("--pool=%d" % pool)
    if unreadable:
        arguments.append("--unreadable=%d:%d" % tuple(unreadable))
    if flipped:
        arguments.append("--flipped=%d:%d" % tuple(flipped))
    if slow_writes:
        arguments += ["--slow-writes=%g" % slow_writes, "--small=%d" % small]
    with storage_bed._folder("fuse") as base:
        point = os.path.join(base, "card")
        os.mkdir(point)
        server = subprocess.Popen([PYTHON, SERVER, point] + arguments, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            if not storage_bed.wait_until(lambda: _mounted(point) or server.poll() is not None):
                raise RuntimeError("the FUSE card was not mounted in time")
            if server.poll() is not None:
                raise RuntimeError("the FUSE card's server ended: " + server.stderr.read().decode(errors="replace"))
            yield Card(point, server, arguments)
        finally:
            if _mounted(point) and subprocess.run(["umount", point], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", point], capture_output=True)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.send_signal(signal.SIGKILL)
                server.wait()
            server.stderr.close()
            shutil.rmtree(point, ignore_errors=True)


@contextlib.contextmanager
def unreadable_device(size=4 << 20, unreadable=(1 << 20, (1 << 20) + (64 << 10))):
    """A loop device over an image of size bytes on a failing FUSE card whose bytes in
    unreadable (positions in the image) fail with EIO: reading them through the device makes
    the kernel log "I/O error, dev loopN, sector ... op 0x0:(READ)" and, read through the
    page cache, "Buffer I/O error on dev loopN, logical block ..., async page read".
    Gives the device (/dev/loopN); detached after."""
    with fuse_card(reports=size + (1 << 20), unreadable=unreadable) as card:
        image = os.path.join(card.folder, "disk.img")
        fd = os.open(image, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            for _ in range(size // (1 << 20)):
                os.write(fd, b"\x5a" * (1 << 20))
        finally:
            os.close(fd)
        device = subprocess.run(["losetup", "--find", "--show", image], capture_output=True, text=True,
                                check=True).stdout.strip()
        try:
            yield device
        finally:
            subprocess.run(["losetup", "--detach", device], capture_output=True)
            storage_bed.wait_until(lambda: device not in storage_bed.loop_devices(), timeout=10)
