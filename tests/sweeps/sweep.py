"""What every sweep shares: a case is one boardsuite session in a folder of its own, run
beside a few others, and judged by what must hold whatever the case was, not by its words:

- it ends within a bound of its length;
- its exit status, the console's verdict and summary.json agree (summary.json parses, or
  its absence is said and the status is not 0);
- no PASS where a gate or limit given could not look for part of the load without the
  console saying how much;
- nothing it started is left running;
- nothing outside its folders changed.

A case may add checks of its own (check=...), each giving a list of problems in words."""
import concurrent.futures
import csv
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

from suite_e2e import options

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
SENSORS = os.path.join(HERE, "..", "sensors", "fixtures")
BOARD_TOOLS = os.path.join(HERE, "..", "boardsuite", "fixtures")
# Cases at a time: most of a case is waiting (samples, a tool's limit), little is load.
AT_ONCE = 4
VERDICT = re.compile(r"^ Verdict: (PASS-THROTTLED|PASS|FAIL|INTERRUPTED)\b")
STATUSES = {"PASS": {0, 3}, "PASS-THROTTLED": {0, 3}, "FAIL": {1, 2}, "INTERRUPTED": {130}}
# The gates' own readings in samples.csv: a load row without one is a moment the gate did not see.
GATE_COLUMNS = {"--max-temp": "temperature_c", "--fail-on": "throttled", "--min-input-volts": "input_volts"}
# The console saying how much of the load went unseen: a time and "not measured" on one line.
SAID_HOW_MUCH = re.compile(r"\d+:\d\d[^\n]*not measured|not measured[^\n]*\d+:\d\d")


def boardsuite():
    return options()["program"]


def graphics_built():
    return options().get("graphics", "0") == "1"


class Case:
    """One session: args after the subcommand's own, in root/out (root is the case's
    folder). prepare(root) plants what the case is about before it starts; stop_after
    stops it with SIGTERM so many seconds after its start (a long subcommand's case needs
    only its start); length is what it should take, the bound is made from it; check(run)
    gives the case's own problems; env is added to the session's environment."""

    def __init__(self, name, args, prepare=None, check=None, env=None, stop_after=None, length=15,
                 gates=(), preload=None):
        self.name = name
        self.args = list(args)
        self.prepare = prepare
        self.check = check
        self.env = env or {}
        self.stop_after = stop_after
        self.length = length
        self.gates = gates
        self.preload = preload


class Run:
    """What a case's session did."""

    def __init__(self, root):
        self.root = root
        self.out = os.path.join(root, "out")
        self.status = None
        self.stdout = ""
        self.stderr = ""
        self.timed_out = False
        self.seconds = 0.0
        self.stopped = False

    def verdict_line(self):
        lines = self.stdout.splitlines()
        return lines[-1] if lines and VERDICT.match(lines[-1]) else None

    def summary_path(self):
        return os.path.join(self.out, "summary.json")


def snapshot(folder):
    """Every name under the folder with its kind, size, mtime and bytes' digest."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            digest = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as handle:
                    digest = hashlib.sha256(handle.read()).hexdigest()
            found[os.path.relpath(path, folder)] = (info.st_mode, info.st_size, info.st_mtime_ns, digest)
    return found


def marked(mark):
    """Running processes whose environment holds the case's mark: whatever it started, however deep."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as handle:
                if mark.encode() not in handle.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % pid) as stat:
                if stat.read().rsplit(") ", 1)[1][0] == "Z":
                    continue
            with open("/proc/%s/cmdline" % pid, "rb") as handle:
                found.append((int(pid), handle.read().replace(b"\0", b" ").decode(errors="replace").strip()))
        except (OSError, IndexError):
            pass
    return found


def kill_marked(mark):
    for pid, _ in marked(mark):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def launcher_words():
    """In a cross build the programs run under the emulator, as the front-end does."""
    prefix = shlex.split(options().get("run-prefix", ""))
    if not prefix:
        return []
    prefix[0] = shutil.which(prefix[0]) or prefix[0]
    return prefix


def run_case(case, command_of):
    """Runs the case in a fresh folder; gives (run, problems). command_of(case, run) gives
    the command line, env_of the environment."""
    root = tempfile.mkdtemp(prefix="suite-sweep-")
    run = Run(root)
    outside = os.path.join(root, "outside")
    os.makedirs(outside)
    problems = []
    mark = "SWEEP_CASE=%s" % uuid.uuid4().hex
    try:
        with open(os.path.join(outside, "untouched"), "w") as handle:
            handle.write("outside the session's folders\n")
        if case.prepare:
            case.prepare(run)
        before = snapshot(outside)
        env = dict(os.environ, **case.env)
        env.update([mark.split("=", 1)])
        if case.preload:
            env["LD_PRELOAD"] = case.preload
        began = time.monotonic()
        bound = 2 * case.length + 30
        session = subprocess.Popen(command_of(case, run), cwd=root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, start_new_session=True)
        try:
            if case.stop_after is not None:
                try:
                    out, err = session.communicate(timeout=case.stop_after)
                except subprocess.TimeoutExpired:
                    session.send_signal(signal.SIGTERM)
                    run.stopped = True
                    bound = case.stop_after + 20
                    out, err = session.communicate(timeout=20)
            else:
                out, err = session.communicate(timeout=bound)
        except subprocess.TimeoutExpired:
            run.timed_out = True
            os.killpg(session.pid, signal.SIGKILL)
            out, err = session.communicate()
            problems.append("did not end within %d s" % bound)
        run.seconds = time.monotonic() - began
        run.status = session.returncode
        run.stdout = out.decode("utf-8", "replace")
        run.stderr = err.decode("utf-8", "replace")
        # The front-end's children are sent SIGTERM at its end: a moment to go.
        deadline = time.monotonic() + 15
        while marked(mark) and time.monotonic() < deadline:
            time.sleep(0.1)
        for pid, command in marked(mark):
            problems.append("left running: process %d (%s)" % (pid, command[:120]))
        kill_marked(mark)
        if not run.timed_out:
            problems += agreement(run)
            problems += gates_looked(run, case.gates)
        after = snapshot(outside)
        for name in sorted(set(before) | set(after)):
            if before.get(name) != after.get(name):
                problems.append("outside the folder, %s %s" % (name, "was made" if name not in before else
                                                                  "is gone" if name not in after else "changed"))
        if case.check and not run.timed_out:
            problems += case.check(run)
    except Exception as error:  # a case's own fault is one failing case, not the sweep's end
        problems.append("the case itself failed: %r" % error)
    finally:
        kill_marked(mark)
        subprocess.run(["rm", "-rf", root], capture_output=True)
    return run, problems


def agreement(run):
    """Exit status, console verdict and summary.json tell one story."""
    problems = []
    line = run.verdict_line()
    cannot_write = re.search(r"(?m)^boardsuite: cannot (write|name them in) ", run.stderr)
    if line is None:
        # Refused before anything started: said, status 2, no summary of this session.
        if run.status != 2:
            problems.append("no verdict line, and exit status %s (not 2)" % run.status)
        if not run.stderr.strip():
            problems.append("no verdict line and nothing said on standard error")
        return problems
    word = VERDICT.match(line).group(1)
    if run.status not in STATUSES[word]:
        problems.append("verdict %s with exit status %s" % (word, run.status))
    if word.startswith("PASS") and cannot_write and run.status != 3:
        problems.append("a file could not be written, yet exit status %s" % run.status)
    if run.status == 3 and not cannot_write and not re.search(r"(?m)^boardsuite: ", run.stderr):
        problems.append("exit status 3 with no file named on standard error")
    path = run.summary_path()
    if os.path.isfile(path) and not os.path.islink(path):
        try:
            with open(path, encoding="utf-8") as handle:
                summary = json.load(handle)
        except (OSError, ValueError) as error:
            return problems + ["summary.json does not parse: %s" % error]
        if summary.get("verdict") != word:
            problems.append("summary.json's verdict %r, the console's %s" % (summary.get("verdict"), word))
        if summary.get("exit_status") != run.status:
            problems.append("summary.json's exit_status %r, the process's %s" % (summary.get("exit_status"), run.status))
    elif "summary.json" not in run.stderr:
        problems.append("no summary.json, and its absence not said")
    elif run.status == 0:
        problems.append("no summary.json, yet exit status 0")
    return problems


def load_rows(run):
    path = os.path.join(run.out, "samples.csv")
    if not os.path.isfile(path) or os.path.islink(path):
        return None
    with open(path, newline="", encoding="utf-8") as handle:
        return [row for row in csv.DictReader(handle) if row.get("phase") == "load"]


def uncovered(rows, column):
    """The load's rows without the gate's reading that no reading stands for: as the front-end
    counts it, a reading stands for the time up to the next one while they come within 2.5
    intervals, and the load's ends count as readings an interval outside it."""
    times = [float(row["seconds"]) for row in rows]
    steps = sorted(b - a for a, b in zip(times, times[1:]))
    interval = steps[len(steps) // 2] if steps else 1.0
    sound = [t for t, row in zip(times, rows) if row.get(column)]
    first, last = (times[0] - interval, times[-1] + interval) if times else (0.0, 0.0)
    unseen = []
    for at, row in zip(times, rows):
        if row.get(column):
            continue
        before = max([t for t in sound if t < at], default=first)
        after = min([t for t in sound if t > at], default=last)
        if after - before > 2.5 * interval:
            unseen.append(row["seconds"])
    return unseen


def gates_looked(run, gates):
    """A PASS with a gate given whose reading is missing from part of the load says how much."""
    line = run.verdict_line()
    if not gates or line is None or not VERDICT.match(line).group(1).startswith("PASS"):
        return []
    rows = load_rows(run)
    if rows is None:
        return []
    problems = []
    said = SAID_HOW_MUCH.search(run.stdout) is not None
    for gate in gates:
        column = GATE_COLUMNS[gate]
        unseen = uncovered(rows, column)
        if not rows:
            problems.append("%s given, the load has no sample, and the verdict is %s" % (gate, line.strip()))
        elif unseen and not said:
            problems.append("%s could not look at %d of the load's %d samples (from %s s), and the console says "
                            "nothing of it: %s" % (gate, len(unseen), len(rows), unseen[0], line.strip()))
    return problems


def sweep(test, cases, command_of):
    """Runs every case, AT_ONCE at a time, and fails the test with each failing case named."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=AT_ONCE) as pool:
        done = list(pool.map(lambda case: (case, run_case(case, command_of)), cases))
    failing = []
    for case, (run, problems) in done:
        if problems:
            tail = "\n".join("      | " + line for line in (run.stdout.splitlines()[-3:] + run.stderr.splitlines()[-4:]))
            failing.append("  %s (exit %s, %.1f s):\n%s\n%s" % (case.name, run.status, run.seconds,
                                                                 "\n".join("    - " + p for p in problems), tail))
    print("%d cases, %d failing" % (len(cases), len(failing)), file=sys.stderr)
    test.assertEqual(failing, [], "\n%d of %d cases failing:\n%s" % (len(failing), len(cases), "\n".join(failing)))


def session_command(case, run):
    """The front-end on the case's folder, its programs under the emulator in a cross build."""
    launcher = launcher_words()
    words = shlex.split(options().get("run-prefix", "")) + [boardsuite()] + case.args + ["--out", run.out]
    return words + (["--launcher=" + " ".join(launcher)] if launcher else [])
