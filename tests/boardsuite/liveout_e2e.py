"""boardsuite end to end: the sample stream's readers (a real FIFO), the live outputs' paths
and the console's stream, on a scripted board."""
import json
import os
import pty
import re
import select
import signal
import subprocess
import threading
import time

from boardsuite_e2e import CAPPED, STATUS, ScriptedBoard, boardsuite, launcher_args, stopped_by, wait_until
from suite_e2e import main

MEMORY = ["memory", "--copies", "1"]
NOBODY = ": nobody reads it, its lines are left out until someone does"
STALLED = ": its reader does not keep up, lines are left out while it does not"
GONE = ": its reader went away, lines are left out until another opens it"


class Reader:
    """What reads the FIFO: nobody, one that stopped reading (the pipe full), or one that
    reads the first line and goes away."""

    def __init__(self, path, kind):
        self.kind = kind
        self.first = None
        self.fd = None
        os.mkfifo(path)
        if kind == "nobody":
            return
        # Open before the session starts, so that it finds a reader there.
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        if kind == "stalled":
            filler = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            try:
                while os.write(filler, b"x" * 4096) > 0:
                    pass
            except BlockingIOError:
                pass
            os.close(filler)
        else:
            self.thread = threading.Thread(target=self.first_line_then_away, daemon=True)
            self.thread.start()

    def first_line_then_away(self):
        text = b""
        while b"\n" not in text:
            readable, _, _ = select.select([self.fd], [], [], 300)
            more = os.read(self.fd, 65536) if readable else b""
            if not more and text:
                break
            if not more:  # no writer yet
                time.sleep(0.05)
            text += more
        self.first = text.split(b"\n", 1)[0]
        os.close(self.fd)
        self.fd = None

    def said(self):
        return {"nobody": NOBODY, "stalled": STALLED, "gone": GONE}[self.kind]

    def close(self):
        if self.kind == "gone":
            self.thread.join(timeout=60)
        if self.fd is not None:
            os.close(self.fd)


class SampleFifo(ScriptedBoard):
    """--samples-jsonl onto a FIFO: its reader never holds up the session or its stop."""

    def start_with_reader(self, name, kind, *args):
        stream = os.path.join(self.folder, name + ".fifo")
        reader = Reader(stream, kind)
        self.addCleanup(reader.close)
        errors = open(os.path.join(self.folder, name + ".stderr"), "w+")
        self.addCleanup(errors.close)
        session = self.start_on(name, CAPPED, *(MEMORY + list(args)), "--samples-jsonl", stream, stderr=errors)
        return session, reader, stream, errors

    @staticmethod
    def said_of(errors, stream):
        errors.seek(0)
        return [line for line in errors.read().splitlines() if line.startswith("boardsuite: " + stream)]

    def test_readers_that_are_not_there_stall_or_go_away(self):
        sessions = [(kind,) + self.start_with_reader(kind, kind, "--seconds", "1")
                    for kind in ("nobody", "stalled", "gone")]
        for kind, session, reader, stream, errors in sessions:
            with self.subTest(kind):
                out, _ = session.communicate(timeout=300)
                self.assertEqual(session.returncode, 0, out + "".join(self.said_of(errors, "")))
                self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), out)
                # Said once; a reader is no record, so the status is the verdict's.
                self.assertEqual(self.said_of(errors, stream), ["boardsuite: " + stream + reader.said()])
                self.assertEqual(self.summary_of(kind)["exit_status"], 0)
                if kind == "gone":
                    reader.close()
                    self.assertEqual(json.loads(reader.first)["seconds"],
                                     float(self.samples_of(kind)[0]["seconds"]), "it had the first row")

    def test_a_stop_ends_it_at_once(self):
        cases = [("nobody", signal.SIGINT), ("nobody", signal.SIGTERM), ("stalled", signal.SIGTERM),
                 ("gone", signal.SIGINT)]
        sessions = [(kind, sig) + self.start_with_reader(kind + "-" + sig.name, kind, "--seconds", "5")
                    for kind, sig in cases]
        for kind, sig, session, reader, stream, errors in sessions:
            with self.subTest(kind=kind, signal=sig.name):
                # The reader's trouble has come before the stop does.
                self.assertTrue(wait_until(lambda: self.said_of(errors, stream), timeout=120),
                                "never said: " + reader.said())
                out, _ = stopped_by(self, session, sig)
                self.assertEqual(session.returncode, 130, out)
                self.assertIn(" Verdict: INTERRUPTED: by ", out)
                self.assertEqual(self.said_of(errors, stream), ["boardsuite: " + stream + reader.said()])


class OutputPaths(ScriptedBoard):
    def test_refused_before_anything_is_made(self):
        folder = self.folder
        with open(os.path.join(folder, "victim"), "w") as handle:
            handle.write("kept\n")
        os.symlink(os.path.join(folder, "victim"), os.path.join(folder, "link.prom"))
        os.mkfifo(os.path.join(folder, "fifo.prom"))
        with open(os.path.join(folder, "plain"), "w"):
            pass
        cases = [("--prometheus", "fifo.prom", "%s is not a regular file"),
                 ("--prometheus", "link.prom", "%s is a symbolic link: name the file itself"),
                 ("--prometheus", "missing/m.prom", "cannot use the folder %s: No such file or directory"),
                 ("--samples-jsonl", "link.prom", "%s is a symbolic link: name the file itself"),
                 ("--samples-jsonl", "plain/s.jsonl", "cannot use the folder %s: Not a directory")]
        if os.geteuid() == 0:
            os.mknod(os.path.join(folder, "null"), 0o666 | 0o020000, os.makedev(1, 3))
            cases += [("--prometheus", "null", "%s is not a regular file"),
                      ("--samples-jsonl", "null", "%s is neither a regular file nor a FIFO")]
        for option, name, problem in cases:
            with self.subTest(option=option, path=name):
                path = os.path.join(folder, name)
                named = os.path.dirname(path) if problem.startswith("cannot use the folder") else path
                out = os.path.join(folder, "results")
                run = subprocess.run(self.command(boardsuite(), MEMORY + ["--seconds", "1", option, path, "--out",
                                                                           out] + launcher_args()),
                                     cwd=folder, capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                self.assertEqual(run.stderr.splitlines()[0], "boardsuite: %s: %s" % (option, problem % named))
                self.assertFalse(os.path.exists(out), "refused before the results folder was made")
        with open(os.path.join(folder, "victim")) as handle:
            self.assertEqual(handle.read(), "kept\n")
        self.assertTrue(os.path.islink(os.path.join(folder, "link.prom")))
        if os.geteuid() == 0:
            self.assertTrue(os.path.exists(os.path.join(folder, "null")) and
                            not os.path.isfile(os.path.join(folder, "null")))


    def test_the_folders_own_files_and_empty_paths_are_refused(self):
        folder = self.folder
        out = os.path.join(folder, "results")
        os.makedirs(out)
        os.symlink(out, os.path.join(folder, "same"))
        data = os.path.join(folder, "data")
        os.makedirs(data)
        own = "is one of the results folder's own files: name another file"
        cases = [("--prometheus", os.path.join(out, "boardsuite.lock"), own),
                 ("--prometheus", os.path.join(folder, "same", "logInt1.txt"), own),
                 ("--samples-jsonl", os.path.join(folder, "data", "..", "results", "summary.json.partial"), own),
                 ("--samples-jsonl", os.path.join(data, "ztestz10"),
                  "is the name of a storestress data file in %s: name another file" % data)]
        for option, path, problem in cases:
            with self.subTest(option=option, path=path):
                run = subprocess.run(self.command(boardsuite(), ["storage", "--folder", data, option, path, "--out",
                                                                 out] + launcher_args()),
                                     cwd=folder, capture_output=True, text=True, timeout=60)
                self.assertEqual((run.returncode, run.stdout), (2, ""), run.stderr)
                self.assertEqual(run.stderr, "boardsuite: %s %s %s\n" % (option, path, problem))
        for option in ("--prometheus", "--samples-jsonl"):
            with self.subTest(option=option, path=""):
                run = subprocess.run(self.command(boardsuite(), MEMORY + [option, "", "--out", out] + launcher_args()),
                                     cwd=folder, capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                self.assertEqual(run.stderr.splitlines()[0], "boardsuite: %s: the path is empty: name a file, or leave"
                                                             " the option out" % option)
        self.assertEqual(os.listdir(out), [], "nothing was started, the lock not taken")

    def test_what_is_put_at_the_metrics_path_is_said(self):
        victim = os.path.join(self.folder, "victim")
        with open(victim, "w") as handle:
            handle.write("kept\n")
        metrics = os.path.join(self.folder, "m.prom")
        session = self.start_on("replaced", CAPPED, *MEMORY, "--seconds", "1", "--status-every", "1s",
                                "--prometheus", metrics)
        self.assertTrue(wait_until(lambda: os.path.isfile(metrics), timeout=180), "no metrics were written")
        os.remove(metrics)
        os.symlink(victim, metrics)
        out, err = session.communicate(timeout=300)
        self.assertEqual(session.returncode, 3, out + err)
        self.assertEqual(re.findall(r"(?m)^boardsuite: cannot write .*$", err),
                         ["boardsuite: cannot write %s: it is a symbolic link" % metrics])
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), out)
        self.assertTrue(os.path.islink(metrics))
        with open(victim) as handle:
            self.assertEqual(handle.read(), "kept\n")
        self.assertEqual(self.summary_of("replaced")["exit_status"], 3)

    def test_a_full_disk_leaves_only_whole_lines(self):
        with self.full_disk() as full:
            # A page of room: a few lines fit, the one that reaches past it only in part.
            filler = os.path.join(full, "filler")
            os.truncate(filler, os.path.getsize(filler) - 4096)
            stream = os.path.join(full, "samples.jsonl")
            session = self.start_on("full", CAPPED, *MEMORY, "--seconds", "1", "--idle", "3s", "--cooldown", "6s",
                                    "--interval", "1", "--samples-jsonl", stream)
            out, err = session.communicate(timeout=300)
            with open(stream, encoding="utf-8") as handle:
                text = handle.read()
        self.assertEqual(session.returncode, 3, out + err)
        self.assertEqual(re.findall(r"(?m)^boardsuite: cannot write .*$", err),
                         ["boardsuite: cannot write %s: No space left on device" % stream])
        self.assertTrue(out.splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), out)
        self.assertTrue(text.endswith("\n"), "a part of a line was left: %r" % text[-80:])
        lines = [json.loads(line) for line in text.splitlines()]
        lines = [line for line in lines if "kernel" not in line]  # the machine's kernel may say something
        rows = self.samples_of("full")
        # The first rows, each whole, and fewer than the session's.
        self.assertTrue(0 < len(lines) < len(rows), (len(lines), len(rows)))
        self.assertEqual([line["seconds"] for line in lines], [float(row["seconds"]) for row in rows[:len(lines)]])


def read_terminal(main_end, into):
    """All a pty's other end is given, until it is closed."""
    while True:
        try:
            more = os.read(main_end, 65536)
        except OSError:
            break
        if not more:
            break
        into.append(more)
    os.close(main_end)


class ConsoleStream(ScriptedBoard):
    """Whether the console is a terminal is judged on the stream it goes to: standard error
    when the samples take standard output."""

    def test_terminal_judged_on_the_stream_the_console_goes_to(self):
        runs = {}
        for name, console_on in (("console-on-terminal", "stderr"), ("samples-on-terminal", "stdout")):
            main_end, terminal = pty.openpty()
            shown = []
            reader = threading.Thread(target=read_terminal, args=(main_end, shown), daemon=True)
            session = self.start_on(name, CAPPED, *MEMORY, "--seconds", "1", "--status-every", "2s",
                                    "--samples-jsonl", "-", **{console_on: terminal})
            os.close(terminal)
            reader.start()
            runs[name] = (session, reader, shown)
        for name, (session, reader, shown) in runs.items():
            with self.subTest(name):
                out, err = session.communicate(timeout=300)
                reader.join(timeout=60)
                self.assertEqual(session.returncode, 0, (out or "") + (err or ""))
                screen = b"".join(shown).decode()
                if name == "console-on-terminal":
                    samples, console = out, screen
                    self.assertRegex(console, "\r\x1b\\[K" + STATUS)
                else:
                    samples, console = screen.replace("\r\n", "\n"), err
                    self.assertNotIn("\r", console)
                    self.assertNotIn("\x1b", console)
                    self.assertRegex(console, "(?m)^" + STATUS + "$")
                self.assertTrue(console.rstrip().splitlines()[-1].startswith(" Verdict: PASS-THROTTLED: "), console)
                lines = [line for line in samples.splitlines() if not line.startswith('{"kernel":')]
                self.assertEqual(len(lines), len(self.samples_of(name)))
                for line in lines:
                    self.assertIn("seconds", json.loads(line))


if __name__ == "__main__":
    main()
