"""Running the suite's built programs end to end, each in a fresh temporary folder.

A test script is started by CTest as
    python3 script.py --run-prefix="EMULATOR ARGS" --name=value ...
and reads its own --name=value arguments with options(); run() starts a program (under
the emulator in a cross build) in a new folder and gives back what it printed and wrote.
"""
import argparse
import contextlib
import os
import resource
import shlex
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

_OPTIONS = {}

# The status a program ends with when its results file could not be written.
WRITE_FAILED = 3


def options():
    """The --name=value arguments of this script, as a dict."""
    return _OPTIONS


class Run:
    def __init__(self, folder, completed):
        self.folder = folder
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr

    def file(self, name):
        with open(os.path.join(self.folder, name), encoding="latin-1") as handle:
            return handle.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.folder, name))


class ProgramTest(unittest.TestCase):
    """Base class: self.run_program() runs in a fresh folder removed after the test."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="suite-e2e-")
        self.folder = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def command(self, program, args, prefix=None):
        command = shlex.split(_OPTIONS.get("run-prefix", "")) if prefix is None else prefix
        return command + [program] + [str(a) for a in args]

    def run_program(self, program, *args, stdin="", timeout=600, prepare=None, prefix=None,
                    env=None, preexec_fn=None, cwd=None):
        """env: variables added to this process's environment; preexec_fn: run in the
        child before the program starts (resource limits, for instance); cwd: another
        folder than the test's own to run in."""
        if prepare:
            prepare(self.folder)
        environment = dict(os.environ, **env) if env else None
        completed = subprocess.run(self.command(program, args, prefix), cwd=cwd or self.folder, input=stdin,
                                   capture_output=True, text=True, encoding="latin-1", timeout=timeout,
                                   env=environment, preexec_fn=preexec_fn)
        return Run(cwd or self.folder, completed)

    def start_program(self, program, *args, cwd=None, **popen_args):
        """The program started and left running, its console read through pipes."""
        return subprocess.Popen(self.command(program, args), cwd=cwd or self.folder, stdin=subprocess.DEVNULL,
                                stdout=popen_args.pop("stdout", subprocess.PIPE),
                                stderr=subprocess.PIPE, **popen_args)

    @staticmethod
    def reap(process):
        """For a test's finally: a started program still running is killed, and its pipes
        are closed."""
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout and process.stdout.close()
        process.stderr and process.stderr.close()

    def wait_for_text(self, name, text, timeout=120, folder=None):
        """Waits until the file holds the text; fails the test after timeout seconds."""
        path = os.path.join(folder or self.folder, name)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path, encoding="latin-1") as handle:
                    if text in handle.read():
                        return
            time.sleep(0.05)
        self.fail("%s never held %r" % (name, text))

    def assert_ends_at_once(self, process, sig, name, folder=None, within=10):
        """Sends sig and checks that the program ended by it within seconds, leaving
        only complete lines in its results file."""
        process.send_signal(sig)
        try:
            process.wait(timeout=within)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            self.fail("still running %d s after %s" % (within, signal.Signals(sig).name))
        process.stdout and process.stdout.close()
        process.stderr and process.stderr.close()
        self.assertEqual(process.returncode, -sig)
        with open(os.path.join(folder or self.folder, name), encoding="latin-1") as handle:
            text = handle.read()
        self.assertTrue(text.endswith("\n"), "a part of a line was left: %r" % text[-80:])
        return text

    @contextlib.contextmanager
    def tmpfs(self, mount_options, prefix="suite-tmpfs-"):
        """A tmpfs of the test's own (mount_options such as "size=256k"), unmounted after
        it; the test is skipped where none can be mounted (without root)."""
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        mount_point = tempfile.mkdtemp(prefix=prefix)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", mount_options, "tmpfs", mount_point],
                                 capture_output=True)
        if mounted.returncode != 0:
            os.rmdir(mount_point)
            self.skipTest("tmpfs cannot be mounted here: " + mounted.stderr.decode(errors="replace").strip())
        try:
            yield mount_point
        finally:
            subprocess.run(["umount", "-l", mount_point], capture_output=True)
            os.rmdir(mount_point)

    @contextlib.contextmanager
    def full_disk(self):
        """A folder on a small tmpfs of the test's own, filled to the last byte."""
        with self.tmpfs("size=256k", prefix="suite-full-") as mount_point:
            filler = os.open(os.path.join(mount_point, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                while os.write(filler, b"\0" * 4096) > 0:
                    pass
            except OSError:
                pass
            finally:
                os.close(filler)
            yield mount_point

    def assert_results_kept_from_a_full_disk(self, program, *args, results, stdin=""):
        """On a full disk the program says once that its results file could not be
        written and ends with the status of its own for it."""
        with self.full_disk() as folder:
            run = self.run_program(program, *args, cwd=folder, stdin=stdin)
            self.assertEqual(run.status, WRITE_FAILED, run.stderr)
            name = os.path.basename(program)
            self.assertEqual(run.stderr, "%s: cannot write %s: No space left on device\n" % (name, results))

    def assert_whole_lines_kept_on_a_filling_disk(self, program, *args, results, cut_in, stdin=""):
        """The program run twice in a folder on a small tmpfs of the test's own: first with
        room, then with its results file (the first run's text and a line of dashes) left
        room for a few bytes of the first line that starts with cut_in, and no more. That
        line fits only in part and is taken back: the earlier text and the lines before it
        stay whole. The lines up to there must have the same lengths in every run."""
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        mount_point = tempfile.mkdtemp(prefix="suite-filling-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount_point],
                                 capture_output=True)
        if mounted.returncode != 0:
            os.rmdir(mount_point)
            self.skipTest("tmpfs cannot be mounted here: " + mounted.stderr.decode(errors="replace").strip())
        try:
            self.run_program(program, *args, cwd=mount_point, stdin=stdin)
            log = os.path.join(mount_point, results)
            with open(log, encoding="latin-1") as handle:
                first = handle.read()
            lines = first.split("\n")
            cut = next(n for n, line in enumerate(lines) if line.startswith(cut_in))
            whole = sum(len(line) + 1 for line in lines[:cut])
            room = whole + min(5, len(lines[cut]))
            # The dashes end the file's text room bytes before a page boundary; the free
            # pages beyond the file's last one are all taken but room // 4096.
            earlier = first + "-" * ((-(len(first) + 1 + room)) % 4096) + "\n"
            with open(log, "w", encoding="latin-1") as handle:
                handle.write(earlier)
            device = os.statvfs(mount_point)
            filler = os.open(os.path.join(mount_point, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                taken = device.f_frsize * device.f_bfree - (room // 4096) * 4096
                if taken > 0:
                    os.posix_fallocate(filler, 0, taken)
            finally:
                os.close(filler)
            run = self.run_program(program, *args, cwd=mount_point, stdin=stdin)
            self.assertEqual(run.status, WRITE_FAILED, run.stderr)
            self.assertEqual(run.stderr, "%s: cannot write %s: No space left on device\n"
                             % (os.path.basename(program), results))
            with open(log, encoding="latin-1") as handle:
                text = handle.read()
            self.assertEqual(text[:len(earlier)], earlier)
            added = text[len(earlier):]
            self.assertEqual(len(added), whole, "not the lines before the one cut: %r" % added[-200:])
            self.assertEqual(added.count("\n"), cut)
            return added
        finally:
            subprocess.run(["umount", "-l", mount_point], capture_output=True)
            os.rmdir(mount_point)

    def run_without_stdout(self, program, *args, stdin=""):
        """The program started with standard output closed, as a careless service does."""
        return self.run_program(program, *args, stdin=stdin, preexec_fn=lambda: os.close(1))

    def assert_results_file_refused(self, program, *args, results, stdout, stdin="", env=None):
        """A link to a file outside the folder, a link to nothing yet, a FIFO and a device
        node in the results file's place: each is named on standard error, the program
        stops as where its results file cannot be opened (stdout, status 0), nothing
        outside the folder is written and nothing is waited on."""
        name = os.path.basename(program)
        link = "%s: %s is a symbolic link: results are never written through one\n" % (name, results)
        other = "%s: %s is %%s, not a regular file: results are written to a regular file only\n" % (name, results)
        with tempfile.TemporaryDirectory(prefix="suite-outside-") as outside:
            target = os.path.join(outside, "target.txt")
            with open(target, "w") as handle:
                handle.write(" someone else's\n")
            nowhere = os.path.join(outside, "made-through-a-link.txt")
            for kind, said in (("link", link), ("dangling", link), ("fifo", other % "a FIFO"),
                               ("device", other % "a device node")):
                if kind == "device" and os.geteuid() != 0:
                    continue  # a device node needs root
                with self.subTest(kind=kind):
                    at = os.path.join(self.folder, results)
                    plant(kind, at, target if kind == "link" else nowhere)
                    try:
                        run = self.run_program(program, *args, stdin=stdin, env=env, timeout=120)
                    finally:
                        os.unlink(at)
                    self.assertEqual(run.status, 0, run.stderr)
                    self.assertEqual(run.stdout, stdout)
                    self.assertEqual(run.stderr, said)
                    with open(target) as handle:
                        self.assertEqual(handle.read(), " someone else's\n")
                    self.assertFalse(os.path.exists(nowhere))


def plant(kind, at, target=None):
    """What may be put in the place of a file a program writes: a "link" or a "dangling"
    link to target, a "fifo", a "folder" or a "device" node (the kernel's zero device)."""
    if kind in ("link", "dangling"):
        os.symlink(target, at)
    elif kind == "fifo":
        os.mkfifo(at)
    elif kind == "folder":
        os.mkdir(at)
    else:
        os.mknod(at, 0o666 | stat.S_IFCHR, os.makedev(1, 5))


def refuse_large_allocations(sanitized, most_bytes=1 << 30):
    """(env, preexec_fn) for run_program under which the program cannot have more than
    most_bytes of memory. A sanitizer build cannot run under an address-space limit, so
    its allocator is told to refuse instead; any other build gets the limit."""
    if sanitized:
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {"ASAN_OPTIONS": asan + ":allocator_may_return_null=1:max_allocation_size_mb=%d" % (most_bytes >> 20)}, None
    return None, lambda: resource.setrlimit(resource.RLIMIT_AS, (most_bytes, most_bytes))


def main(all_skipped_status=None):
    """all_skipped_status: the exit status when every test was skipped (a CTest case's
    SKIP_RETURN_CODE), for a script whose tests all need what this machine may lack."""
    parser = argparse.ArgumentParser(add_help=False)
    known, rest = parser.parse_known_args()
    del known
    remaining = [sys.argv[0]]
    for arg in rest:
        if arg.startswith("--") and "=" in arg:
            name, value = arg[2:].split("=", 1)
            _OPTIONS[name] = value
        else:
            remaining.append(arg)
    # A test of a set time's load runs below everything else (suite_timed_test).
    os.nice(int(os.environ.get("SUITE_E2E_NICE", "0")))
    result = unittest.main(argv=remaining, verbosity=2, exit=False).result
    if all_skipped_status is not None and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(all_skipped_status)
    sys.exit(0 if result.wasSuccessful() else 1)
