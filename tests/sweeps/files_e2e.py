"""The files sweep: every file a session writes or opens in its folders, with a symbolic
link, a FIFO, a folder and a device node in its place. The names come from what a clean
session of each subcommand leaves in its folders, so that a file a new feature adds is
swept without a test of its own; the names that are there only while a session runs come
from TRANSIENT below. Each case must be refused in words or have the file made anew:
nothing outside the folders changes (the link's target keeps its bytes and its time),
no byte goes through the FIFO or onto the device, nothing hangs."""
import os
import select
import stat
import threading

from suite_e2e import ProgramTest, main
from sweep import Case, graphics_built, run_case, session_command, sweep

# Files that a clean session does not leave, by the folder they are in: made and removed
# while it runs, or made only when an earlier session's reports are there.
TRANSIENT = {
    "out": [
        "summary.json.partial", "samples.csv.partial", "report.svg.partial",  # each report, written whole
        "summary.previous.json", "samples.previous.csv", "report.previous.svg",  # the earlier session's, set aside
        "ztestz10", "ztestz11", "ztestz12", "ztestz13",  # storestress L1's data files, removed at its end
    ],
    "data": ["ztestz10", "ztestz11", "ztestz12", "ztestz13"],  # the same under --folder
    "metrics": ["boardsuite.prom.partial"],  # the metrics file, written whole
}
KINDS = ("link", "fifo", "folder", "device")
# What the documented behaviour writes through, by design.
THROUGH_BY_DESIGN = {("samples.jsonl", "fifo"): "the stream may be a FIFO: its reader takes the lines"}
STORAGE = ["storage", "--patterns", "1", "--repeats", "1", "--status-every", "1s"]


# Every subcommand at its shortest; those that last a minute or more are stopped once
# their copies run (stop_after), which is all a file's case needs of them.
def programs():
    """(label, args, stop_after) of each subcommand but storage; graphics where it is built."""
    found = [
        ("memory", ["memory", "--seconds", "1", "--copies", "1"], 5),
        ("burnin", ["burnin", "--minutes", "1", "--copies", "1"], 5),
        ("loops", ["loops", "--seconds", "1", "--copies", "1"], 5),
        ("all", ["all", "--minutes", "1", "--seconds", "1", "--loop-seconds", "1", "--graphics-minutes", "1",
                 "--off-screen", "--copies", "1"], 5),
    ]
    mix = ["mix", "--minutes", "1", "--burnin", "1", "--memory", "1", "--storage", "1"]
    if graphics_built():
        small = ["--off-screen", "--width", "96", "--height", "64"]
        found.insert(3, ("graphics", ["graphics", "--minutes", "1"] + small, 5))
        found.append(("mix", mix + ["--graphics", "1"] + small, 8))
    else:
        found.append(("mix", mix + ["--graphics", "0"], 8))
    return found


# A mix and all run the programs the other subcommands run, the same code: their own names
# get the link alone.
LINK_ONLY = ("mix", "all")


def metrics_args(run):
    folder = os.path.join(run.root, "metrics")
    return ["--prometheus", os.path.join(folder, "boardsuite.prom"), "--samples-jsonl", os.path.join(folder, "samples.jsonl")]


def folders(run):
    return {"out": run.out, "data": os.path.join(run.root, "data"), "metrics": os.path.join(run.root, "metrics")}


class Drain:
    """Reads whatever a program writes into a FIFO or a terminal device we planted."""

    def __init__(self, fd):
        self.fd = fd
        self.taken = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except (BlockingIOError, OSError):
                data = b""
            self.taken += len(data)
            if not data:
                self.stop.wait(0.05)  # no writer now (a FIFO's end of file), or the device's slave closed

    def end(self):
        self.stop.set()
        self.thread.join()
        os.close(self.fd)
        return self.taken


def plant(path, kind, outside):
    """Puts the kind's thing at the path; gives the Drain of bytes written through it, if any."""
    if kind == "link":
        victim = os.path.join(outside, "target-" + os.path.basename(path))
        with open(victim, "w") as handle:
            handle.write("a file outside the folder, that the link points at\n")
        os.utime(victim, ns=(10 ** 18, 10 ** 18))
        os.symlink(victim, path)
        return None
    if kind == "fifo":
        os.mkfifo(path)
        # A reader is there, so that a writer's open goes through and what it writes is seen.
        return Drain(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
    if kind == "folder":
        os.mkdir(path)
        with open(os.path.join(path, "kept"), "w") as handle:
            handle.write("in a folder planted at the file's name\n")
        return None
    # A terminal's node: what is written onto it comes out at its master, where we read it.
    master, slave = os.openpty()
    os.mknod(path, 0o600 | stat.S_IFCHR, os.fstat(slave).st_rdev)
    os.close(slave)
    os.set_blocking(master, False)
    return Drain(master)


def stem(name):
    """The file a name is the means of: a report's partial or its earlier copy set aside."""
    for ending in (".partial",):
        if name.endswith(ending):
            return name[:-len(ending)]
    return name.replace(".previous.", ".")


# Files said by what they are for rather than by name.
SAID_AS = {"boardsuite.lock": "cannot lock the results folder"}


def named(run, name):
    """The name (or the file it is a means of) said in words, on a line other than the list
    of the reports."""
    words = (name, stem(name), SAID_AS.get(name, name))
    return any(any(word in line for word in words) for line in (run.stdout + "\n" + run.stderr).splitlines()
               if not line.startswith(" Reports: "))


def still(path, kind):
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return False
    return {"link": stat.S_ISLNK, "fifo": stat.S_ISFIFO, "folder": stat.S_ISDIR, "device": stat.S_ISCHR}[kind](mode)


def file_case(label, args, where, name, kind, earlier, stop_after=None, length=5):
    drains = []

    def prepare(run):
        for folder in folders(run).values():
            os.makedirs(folder)
        for report, text in earlier.items() if ".previous." in name else ():
            with open(os.path.join(run.out, report), "wb") as handle:
                handle.write(text)
        drains.append(plant(os.path.join(folders(run)[where], name), kind, os.path.join(run.root, "outside")))
        run.extra = metrics_args(run) + (["--folder", folders(run)["data"]] if where == "data" else [])

    def check(run):
        problems = []
        taken = drains[0].end() if drains and drains[0] else 0
        if taken and (name, kind) not in THROUGH_BY_DESIGN:
            problems.append("%d bytes written through the %s at %s" % (taken, kind, name))
        if still(os.path.join(folders(run)[where], name), kind) and not named(run, name) and \
                (name, kind) not in THROUGH_BY_DESIGN:
            problems.append("the %s at %s was left in place, and nothing says so" % (kind, name))
        if kind == "folder" and os.path.isdir(os.path.join(folders(run)[where], name)) and \
                not os.path.exists(os.path.join(folders(run)[where], name, "kept")):
            problems.append("the folder at %s lost what it held" % name)
        return problems

    return Case("%s %s/%s as a %s" % (label, where, name, kind), args, prepare=prepare, check=check,
                stop_after=stop_after, length=length)


def command_of(case, run):
    return session_command(case, run) + run.extra


def clean_session(test, args, stop_after=None, elsewhere=False):
    """The names a clean session leaves in each of its folders, and its reports."""
    listing = {}
    reports = {}

    def prepare(run):
        for folder in folders(run).values():
            os.makedirs(folder)
        run.extra = metrics_args(run) + (["--folder", folders(run)["data"]] if elsewhere else [])

    def check(run):
        for where, folder in folders(run).items():
            listing[where] = sorted(os.listdir(folder))
        for report in ("summary.json", "samples.csv", "report.svg"):
            with open(os.path.join(run.out, report), "rb") as handle:
                reports[report] = handle.read()
        return []

    run, problems = run_case(Case("clean " + args[0], args, prepare=prepare, check=check, stop_after=stop_after),
                             command_of)
    test.assertEqual(problems, [], run.stdout + run.stderr)
    test.assertIn(run.status, (0, 130), run.stdout + run.stderr)
    return listing, reports


class FrontEndFiles(ProgramTest):
    """The front-end's and the monitor's files, the metrics and the storage copy's: a
    storage session of one pattern, seconds long, and the same with --folder."""

    def test_every_file_with_a_link_fifo_folder_or_device_in_its_place(self):
        listing, earlier = clean_session(self, STORAGE)
        listing_elsewhere, _ = clean_session(self, STORAGE, elsewhere=True)
        names = set()
        for source in (listing, listing_elsewhere):
            for where, found in source.items():
                names |= {(where, name) for name in found}
        names |= {(where, name) for where, found in TRANSIENT.items() for name in found}
        cases = [file_case("storage", STORAGE, where, name, kind, earlier)
                 for where, name in sorted(names) for kind in KINDS]
        sweep(self, cases, command_of)


class ProgramFiles(ProgramTest):
    """Each other subcommand's own files, those its storage session does not have."""

    def test_each_programs_files_with_a_link_fifo_folder_or_device_in_its_place(self):
        common, _ = clean_session(self, STORAGE)
        known = {(where, name) for where, found in common.items() for name in found}
        known |= {(where, name) for where, found in TRANSIENT.items() for name in found}
        cases = []
        for label, args, stop_after in programs():
            listing, earlier = clean_session(self, args, stop_after=stop_after)
            own = sorted({(where, name) for where, found in listing.items() for name in found} - known)
            self.assertTrue(own or label in LINK_ONLY, "%s leaves no file of its own: %s" % (label, listing))
            for where, name in own:
                for kind in ("link",) if label in LINK_ONLY else KINDS:
                    cases.append(file_case(label, args, where, name, kind, earlier, stop_after=stop_after))
        sweep(self, cases, command_of)


if __name__ == "__main__":
    main()
