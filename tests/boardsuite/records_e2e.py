"""boardsuite end to end: the session's own record (its reports, its results folder and its
lock) under real faults: a tmpfs that fills, symbolic links and a FIFO where it writes, a
session killed with kill -9, names that are no UTF-8."""
import json
import os
import re
import signal
import subprocess
import time

from boardsuite_e2e import SessionTest, boardsuite, command_line, launcher_args, marked_processes, wait_until
from suite_e2e import main, options

REPORTS = ("summary.json", "samples.csv", "report.svg")
# CTest's SKIP_RETURN_CODE for these cases: a machine without root skips them.
SKIPPED = 77


def partials(folder):
    return [name for name in os.listdir(folder) if name.endswith(".partial")]


def said_unwritten(stderr):
    return re.findall(r"(?m)^boardsuite: cannot (?:write|name them in) .*$", stderr)


class RecordTest(SessionTest):
    def setUp(self):
        super().setUp()
        self.mark = "BOARDSUITE_TEST_SESSION=%d-%s" % (os.getpid(), self.id())
        self.env = dict(os.environ)
        self.env.update([self.mark.split("=", 1)])
        # Nothing a session started outlives its test, even after kill -9.
        self.addCleanup(lambda: self.assertTrue(wait_until(lambda: not marked_processes(self.mark)),
                                                "a session's child was left"))

    def start_in(self, out, *args):
        command = self.command(boardsuite(), list(args) + ["--out", out] + launcher_args())
        session = subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=self.env)
        # A test that fails on the way leaves no session running.
        self.addCleanup(lambda: session.poll() is None and (session.kill(), session.communicate()))
        return session

    def stopped(self, session):
        """The session ended by SIGTERM (Ctrl-C stays ignored where the test runs in a
        background job): its status and console, decoded as they came."""
        session.send_signal(signal.SIGTERM)
        out, err = session.communicate(timeout=120)
        return session.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")

    def assert_verdict_last(self, out):
        self.assertTrue(out.splitlines() and out.splitlines()[-1].startswith(" Verdict: "), out)


class FillingDisk(RecordTest):
    """A results folder on a tmpfs of the test's own that the test fills while the session runs."""

    @staticmethod
    def fill(mount_point, room_bytes=0, room_files=0):
        """Takes every byte and every inode of the tmpfs but room_bytes and room_files."""
        filler = os.path.join(mount_point, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            for chunk in (65536, 4096):
                try:
                    while os.write(fd, b"\0" * chunk) > 0:
                        pass
                except OSError:
                    pass
            if room_bytes:
                os.ftruncate(fd, max(0, os.fstat(fd).st_size - room_bytes))
        finally:
            os.close(fd)
        made = []
        try:
            while True:
                name = os.path.join(mount_point, "inode%d" % len(made))
                os.close(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644))
                made.append(name)
        except OSError:
            pass
        for name in made[:room_files]:
            os.remove(name)

    def session_filled(self, room_bytes=0, room_files=0):
        # Few inodes, so that the test can leave room for exactly one more file.
        with self.tmpfs("size=2m,nr_inodes=64", prefix="suite-filling-") as mount_point:
            out = os.path.join(mount_point, "results")
            session = self.start_in(out, "memory", "--copies", "1", "--seconds", "5")
            self.wait_for_text(os.path.join(out, "logInt1.txt"), " Tests\n", timeout=180)
            # Once the monitor has taken a sample, its temporary files are there: no program
            # makes a file after it, to take the room left.
            self.wait_for_text(os.path.join(out, "Thermwatch.txt"), " ARM MHz", timeout=180)
            self.fill(mount_point, room_bytes, room_files)
            status, console, errors = self.stopped(session)
            self.assert_verdict_last(console)
            self.assertEqual(partials(out), [], "no partial file is left")
            summary = None
            if os.path.exists(os.path.join(out, "summary.json")):
                with open(os.path.join(out, "summary.json"), encoding="utf-8") as handle:
                    summary = json.load(handle)
            return out, status, errors, summary

    def test_full_during_the_run_every_report_is_named(self):
        out, status, errors, summary = self.session_filled()
        self.assertEqual(said_unwritten(errors), ["boardsuite: cannot write %s/%s: No space left on device" % (out, name)
                                                  for name in REPORTS])
        self.assertIsNone(summary)
        self.assertNotEqual(status, 0)

    def test_room_for_one_file_goes_to_the_summary(self):
        out, status, errors, summary = self.session_filled(room_bytes=256 * 1024, room_files=1)
        self.assertEqual(said_unwritten(errors), ["boardsuite: cannot write %s/%s: No space left on device" % (out, name)
                                                  for name in ("samples.csv", "report.svg")])
        self.assertIsNotNone(summary, "summary.json is written first")
        self.assertEqual(summary["files_not_written"], ["samples.csv", "report.svg"])
        self.assertEqual(summary["exit_status"], status)
        self.assertEqual(summary["verdict"], "INTERRUPTED")


class InProgress(RecordTest):
    def test_killed_session_leaves_no_earlier_result_to_read(self):
        made = self.run_program(options()["maker"], "heatsink", self.results())
        self.assertEqual(made.status, 0, made.stdout + made.stderr)
        earlier = {}
        for name in REPORTS:
            with open(os.path.join(self.results(), name), "rb") as handle:
                earlier[name] = handle.read()
        session = self.start_in(self.results(), "memory", "--copies", "1", "--seconds", "5")
        self.wait_for_text("results/logInt1.txt", " Tests\n", timeout=180)
        # As the session runs, its folder holds no result, and the earlier one is kept aside.
        for name, aside in zip(REPORTS, ("summary.previous.json", "samples.previous.csv", "report.previous.svg")):
            self.assertFalse(os.path.exists(os.path.join(self.results(), name)), name)
            with open(os.path.join(self.results(), aside), "rb") as handle:
                self.assertEqual(handle.read(), earlier[name], aside)
        session.kill()
        session.communicate()
        compared = self.run_program(boardsuite(), "compare", self.results(), "--out", self.folder)
        self.assertEqual(compared.status, 2, compared.stdout + compared.stderr)
        self.assertIn("boardsuite: left out %s: no summary.json\n" % self.results(), compared.stderr)


class LinksAndLock(RecordTest):
    def test_links_at_the_partials_are_not_followed_and_no_child_holds_the_lock(self):
        os.makedirs(self.results())
        metrics = os.path.join(self.folder, "metrics", "boardsuite.prom")
        os.makedirs(os.path.dirname(metrics))
        victim = os.path.join(self.folder, "victim")
        with open(victim, "w") as handle:
            handle.write("keep me\n")
        links = [os.path.join(self.results(), name + ".partial") for name in REPORTS] + [metrics + ".partial"]
        for link in links:
            os.symlink(victim, link)
        session = self.start_in(self.results(), "memory", "--copies", "1", "--seconds", "1", "--prometheus", metrics)
        self.wait_for_text("results/logInt1.txt", " Tests\n", timeout=180)
        lock = os.path.join(self.results(), "boardsuite.lock")

        def holders():
            found = set()
            for pid in marked_processes(self.mark):
                try:
                    for fd in os.listdir("/proc/%s/fd" % pid):
                        if os.readlink("/proc/%s/fd/%s" % (pid, fd)) == lock:
                            found.add(int(pid))
                except OSError:
                    pass  # ended meanwhile
            return found

        children = [int(pid) for pid in marked_processes(self.mark) if int(pid) != session.pid]
        self.assertTrue(children, "the copy and the monitor run")
        self.assertEqual(holders(), {session.pid}, "the lock is the front-end's alone")
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 0, out + err)
        with open(victim) as handle:
            self.assertEqual(handle.read(), "keep me\n")
        for name in REPORTS:
            self.assertFalse(os.path.islink(os.path.join(self.results(), name)), name)
        self.assertEqual(self.summary()["verdict"], "PASS")
        self.assertFalse(os.path.islink(metrics))
        self.assertEqual(partials(self.results()) + partials(os.path.dirname(metrics)), [])

    def test_lock_that_is_no_plain_file_is_refused(self):
        victim = os.path.join(self.folder, "victim")
        cases = (("a symbolic link", lambda lock: os.symlink(victim, lock), "boardsuite.lock is a symbolic link"),
                 ("a FIFO", os.mkfifo, "boardsuite.lock is not a plain file"),
                 ("a folder", os.mkdir, "Is a directory"))
        for what, make, why in cases:
            with self.subTest(what):
                with open(victim, "w") as handle:
                    handle.write("keep me\n")
                out = os.path.join(self.folder, what.replace(" ", "-"))
                os.makedirs(out)
                make(os.path.join(out, "boardsuite.lock"))
                run = self.run_program(boardsuite(), "memory", "--copies", "1", "--out", out, *launcher_args(),
                                       timeout=60)
                self.assertEqual(run.status, 2, run.stdout + run.stderr)
                self.assertEqual(run.stderr, "boardsuite: cannot lock the results folder %s: %s\n" % (out, why))
                with open(victim) as handle:
                    self.assertEqual(handle.read(), "keep me\n")
                self.assertEqual(sorted(os.listdir(out)), ["boardsuite.lock"], "nothing started")


    def test_links_fifos_devices_and_folders_where_the_programs_write_are_refused(self):
        victim = os.path.join(self.folder, "victim")
        with open(victim, "w") as handle:
            handle.write("keep me\n")
        out = self.results()
        data = os.path.join(self.folder, "data")
        os.makedirs(out)
        os.makedirs(data)
        for name in ("Thermwatch.txt", "logInt1.txt", "thizPiz.txt", "thisSpd.txt", "IOlog1.txt"):
            os.symlink(victim, os.path.join(out, name))
        os.mkfifo(os.path.join(out, "MH.txt"))
        os.mkdir(os.path.join(out, "MH2.txt"))
        os.symlink(victim, os.path.join(data, "ztestz10"))
        if os.geteuid() != 0:
            self.skipTest("a device node needs root")
        os.mknod(os.path.join(data, "ztestz13"), 0o666 | 0o020000, os.makedev(1, 3))
        os.symlink(victim, os.path.join(data, "ztestz20"))  # no copy of this session's name
        said = " where the session writes a file of its own: move it away first"
        common = ["Thermwatch.txt is a symbolic link", "thizPiz.txt is a symbolic link", "thisSpd.txt is a symbolic link",
                  "MH.txt is a FIFO", "MH2.txt is a folder"]
        cases = ((["memory", "--copies", "1", "--seconds", "1"], [out + "/" + line for line in common] +
                  [out + "/logInt1.txt is a symbolic link"]),
                 (["storage", "--folder", data, "--patterns", "1", "--repeats", "1"],
                  [out + "/" + line for line in common] + [out + "/IOlog1.txt is a symbolic link",
                                                            data + "/ztestz10 is a symbolic link",
                                                            data + "/ztestz13 is a device node"]))
        for command, lines in cases:
            with self.subTest(command[0]):
                run = self.run_program(boardsuite(), *command, "--out", out, *launcher_args(), timeout=60, env=self.env)
                self.assertEqual(run.status, 2, run.stdout + run.stderr)
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.stderr.splitlines(), ["boardsuite: " + line + said for line in lines])
        with open(victim) as handle:
            self.assertEqual(handle.read(), "keep me\n")
        self.assertEqual(sorted(os.listdir(out)), ["IOlog1.txt", "MH.txt", "MH2.txt", "Thermwatch.txt",
                                                   "boardsuite.lock", "logInt1.txt", "thisSpd.txt", "thizPiz.txt"],
                         "nothing started")


class DataFiles(RecordTest):
    """storestress' data files on a tmpfs of the test's own: a write that fails as the
    device fills, a copy killed with its files in place, and files an earlier session left."""

    def copy_pid(self, session):
        """The session's storestress copy, found as soon as it is started."""
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline:
            for pid in os.listdir("/proc"):
                try:
                    with open("/proc/%s/stat" % pid) as handle:
                        parent = int(handle.read().rsplit(") ", 1)[1].split()[1])
                except (OSError, ValueError, IndexError):
                    continue
                if parent == session.pid and b"storestress" in command_line(pid):
                    return int(pid)
            time.sleep(0.001)
        self.fail("storestress never started")

    @staticmethod
    def fill(mount_point):
        """Every byte of the tmpfs taken, its inodes left: the next write fails, not an open."""
        with open(os.path.join(mount_point, "filler"), "wb", buffering=0) as filler:
            try:
                while filler.write(b"\0" * 65536):
                    pass
            except OSError:
                pass

    def test_a_write_that_fails_is_an_error_the_program_reported(self):
        # The copy is held, let on in steps of a few milliseconds until its room check is
        # written, and the device is filled before the write phase ends: a write phase
        # already over when it was held is tried again with files four times larger.
        for repeats in (2, 8, 32):
            with self.subTest(repeats=repeats), self.tmpfs("size=%dm" % (4 * 5 * repeats + 40)) as data:
                out = os.path.join(self.folder, "results%d" % repeats)
                session = self.start_in(out, "storage", "--folder", data, "--patterns", "80", "--repeats",
                                        str(repeats), "--minutes", "1", "--cached")
                pid = self.copy_pid(session)
                os.kill(pid, signal.SIGSTOP)
                log = os.path.join(out, "IOlog1.txt")

                def record():
                    try:
                        with open(log, encoding="latin-1") as handle:
                            return handle.read()
                    except OSError:
                        return ""
                while ", Used MB " not in record():
                    os.kill(pid, signal.SIGCONT)
                    time.sleep(0.002)
                    os.kill(pid, signal.SIGSTOP)
                written = record().count(" written in ")
                if written < 4:
                    self.fill(data)
                os.kill(pid, signal.SIGCONT)
                if written == 4:
                    self.stopped(session)
                    continue
                console, errors = session.communicate(timeout=300)
                console, errors = console.decode(), errors.decode()
                self.assertEqual(session.returncode, 1, console + errors)
                # The program stops at the failed write, before its End of test line.
                self.assertRegex(console, r"\n Verdict: FAIL: 1 error reported; a program did not run to its end\n$")
                # The files are numbered from 0, as their names and the reading's lines are.
                self.assertRegex(console, r"   storestress L1 reported: File %d +[\d.]+ MB  Error writing file\n"
                                 % written)
                summary = json.loads(open(os.path.join(out, "summary.json")).read())
                self.assertEqual((summary["verdict"], summary["exit_status"]), ("FAIL", 1))
                self.assertEqual(summary["copies"][0]["errors"], 1)
                self.assertEqual([name for name in os.listdir(data) if name.startswith("ztestz")], [])
                return
        self.fail("every write phase was over before the copy could be held")

    def test_killed_copys_files_are_removed_and_earlier_ones_take_no_room(self):
        victim = os.path.join(self.folder, "victim")
        with open(victim, "w") as handle:
            handle.write("keep me\n")
        with self.tmpfs("size=40m") as data:
            # A killed session's files take the room the next needs (4 x 0.5 MB and 10 MB to spare).
            for n in range(4):
                with open(os.path.join(data, "ztestz1%d" % n), "wb") as handle:
                    handle.write(b"\0" * 8 * 1024 * 1024)
            os.symlink(victim, os.path.join(data, "ztestz20"))
            session = self.start_in(self.results(), "storage", "--folder", data, "--patterns", "8", "--repeats", "1",
                                    "--minutes", "1", "--cached")
            pid = self.copy_pid(session)
            self.wait_for_text(os.path.join(self.results(), "IOlog1.txt"), "Start Cached Reading", timeout=180)
            self.assertEqual(sorted(os.listdir(data)), ["ztestz10", "ztestz11", "ztestz12", "ztestz13", "ztestz20"])
            os.kill(pid, signal.SIGKILL)
            console, errors = session.communicate(timeout=300)
            console, errors = console.decode(), errors.decode()
            self.assertEqual(session.returncode, 2, console + errors)
            names = ": ztestz10, ztestz11, ztestz12, ztestz13"
            self.assertIn(" Note: removed the data files an earlier session left in %s%s\n" % (data, names), console)
            self.assertIn(" Note: removed the data files storestress L1 left in %s%s\n" % (data, names), console)
            self.assertEqual(os.listdir(data), ["ztestz20"], "the link is left as it is")
            self.assertEqual(len(self.summary()["notes"]), 2)
        with open(victim) as handle:
            self.assertEqual(handle.read(), "keep me\n")


class Names(RecordTest):
    def test_results_folder_that_cannot_be_used_says_why(self):
        os.symlink("loop2", os.path.join(self.folder, "loop1"))
        os.symlink("loop1", os.path.join(self.folder, "loop2"))
        with open(os.path.join(self.folder, "a-file"), "w"):
            pass
        cases = (("loop1", "Too many levels of symbolic links"), ("x" * 256, "File name too long"),
                 ("a-file/results", "Not a directory"), ("a-file", "Not a directory"))
        for out, why in cases:
            with self.subTest(why=why, out=out[:20]):
                run = self.run_program(boardsuite(), "memory", "--out", out, *launcher_args(), timeout=60)
                self.assertEqual((run.status, run.stdout), (2, ""), run.stderr)
                self.assertEqual(run.stderr, "boardsuite: cannot use the results folder %s: %s\n" % (out, why))

    def test_label_that_is_no_utf8_is_refused(self):
        # The bytes 0xFF 0xFE, as the file system's encoding passes them on.
        run = self.run_program(boardsuite(), "memory", "--label", "\udcff\udcfe bad", "--out", self.results())
        self.assertEqual(run.status, 2, run.stdout + run.stderr)
        said = run.stderr.encode("latin-1").decode("utf-8")
        self.assertTrue(said.startswith("boardsuite: --label: '\ufffd\ufffd bad' is not UTF-8 text\n"), said)
        self.assertEqual(os.listdir(self.folder), [], "nothing was made")

    def test_results_folder_whose_name_is_no_utf8(self):
        out = os.path.join(self.folder, "rack\udcff7")
        session = self.start_in(out, "memory", "--copies", "1", "--seconds", "5")
        self.wait_for_text(os.path.join(out, "logInt1.txt"), " Tests\n", timeout=180)
        status, console, errors = self.stopped(session)
        self.assertEqual(status, 130, console + errors)
        self.assert_verdict_last(console)
        with open(os.path.join(out, "summary.json"), "rb") as handle:
            summary = json.loads(handle.read().decode("utf-8"))
        self.assertIn("/rack\ufffd7,", summary["verdict_reasons"][0])
        checked = subprocess.run(["xmllint", "--noout", os.path.join(out, "report.svg")], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stderr)


if __name__ == "__main__":
    main(all_skipped_status=SKIPPED)
