"""The writes sweep: each write-family call the front-end makes on its folders' files
(write, writev, pwrite, rename, renameat, fsync, fdatasync, close) failing once, with
ENOSPC and then with EIO, for every N a short session reaches: a first run counts them,
then each N fails in a session of its own. The failure is injected by the suite's own
LD_PRELOAD shim (write_faults.c) into the front-end alone; the programs it starts have
it taken out of their environment, their own full-disk handling having tests of its own.
A failed call must be said on standard error, naming its file, and the status must not
be 0; the session's other invariants hold as ever. The lock's process id is left out: it
only names the session to a second one, the lock holds without it, and a full disk is said
by the reports' own writes."""
import os

from suite_e2e import ProgramTest, main, options
from sweep import Case, run_case, session_command, sweep

STORAGE = ["storage", "--patterns", "1", "--repeats", "1", "--idle", "2s", "--status-every", "1s"]


def stem(path):
    name = os.path.basename(path)
    return name[:-len(".partial")] if name.endswith(".partial") else name


def write_case(n, errno_name, log_name="calls"):
    def prepare(run):
        os.makedirs(os.path.join(run.root, "metrics"))
        case.env.update(SWEEP_FAULT_DIR=run.root, SWEEP_FAULT_AT=str(n), SWEEP_FAULT_ERRNO=errno_name,
                        SWEEP_FAULT_LOG=os.path.join(run.root, log_name))
        run.extra = ["--prometheus", os.path.join(run.root, "metrics", "boardsuite.prom"),
                     "--samples-jsonl", os.path.join(run.root, "metrics", "samples.jsonl")]

    def check(run):
        with open(os.path.join(run.root, log_name)) as handle:
            calls = [line.split(" ", 2) for line in handle.read().splitlines()]
        case.calls = calls
        failed = [call for call in calls if call[0] == str(n)]
        if n == 0 or not failed:
            return []
        _, call, path = failed[0]
        problems = []
        if stem(path) == "boardsuite.lock":
            return []
        if run.status == 0:
            problems.append("the %s of %s failed (%s), yet exit status 0" % (call, path, errno_name))
        if stem(path) not in run.stderr:
            problems.append("the %s of %s failed (%s), and standard error does not name it" % (call, path, errno_name))
        return problems

    case = Case("call %d failing with %s" % (n, errno_name), STORAGE, prepare=prepare, check=check, length=5,
                preload=options()["shim"])
    return case


def command_of(case, run):
    return session_command(case, run) + run.extra


class Writes(ProgramTest):
    def test_every_write_rename_and_sync_failing_once(self):
        counting = write_case(0, "ENOSPC")
        run, problems = run_case(counting, command_of)
        self.assertEqual((run.status, problems), (0, []), run.stdout + run.stderr)
        self.assertGreater(len(counting.calls), 5, counting.calls)
        # A few more than counted: a loaded machine's session may take a sample more.
        reached = len(counting.calls) + 4
        sweep(self, [write_case(n, errno_name) for n in range(1, reached + 1) for errno_name in ("ENOSPC", "EIO")],
              command_of)


if __name__ == "__main__":
    main()
