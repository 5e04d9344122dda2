"""Test boards that are Debian systems of their own: each an overlay of a Debian 12 root
(made once per build folder by scripts/make-board-root.sh) with its own sshd, run in that
root in a network namespace and a mount namespace of its own, a user `pi` who may use
sudo, and the firmware tool a stand-in. The play reaches them from a controller namespace
as a user would: as `pi`, with the role's default settings (the deb method, become). The
bridge lives in the controller's namespace, so nothing is added to this machine's own
network: the only addresses are the test's, 10.213.0.0/24, with no route out.

A board's mounts (its overlay, /proc, /sys, /dev) live in its own mount namespace, so
they go with its last process; what it wrote stays in its upper folder, for the test.

Used by the fleet test and by scripts/fleet-demo.sh; run alone it is the demo:
    python3 testbed.py --deb=PACKAGE --stand-in=FAKE_VCGENCMD --playbook=PLAYBOOK --roots=DIR [--keep=DIR]
"""
import argparse
import atexit
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Every namespace of a testbed is named PREFIX<pid of its maker>-<role>, so that a run
# that died leaves namespaces a later run can tell apart and remove.
PREFIX = "bsfleet-"
SUBNET = "10.213.0"
SSHD = "/usr/sbin/sshd"
MAKE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make-board-root.sh")
# What the board's firmware tool does: the answers of a cool or a hot board, or, without
# access to the firmware, what Raspberry Pi OS's vcgencmd says then.
VCHI_FAILED = "#!/bin/sh\necho 'VCHI initialization failed' >&2\nexit 255\n"
# name: (its root's architecture, its firmware, its trouble); a board without a root is
# never started. A "full disk" is a tiny file system on the package's documentation
# folder; "no exporter" a board without the node exporter's folder.
BOARDS = {
    "board1": ("amd64", "cool", None),
    "board2": ("amd64", "hot", None),
    "board3": ("amd64", "no-firmware", None),
    "board4": ("i386", "cool", None),
    "board5": (None, None, None),
    "board6": ("amd64", "cool", "full disk"),
    "board7": ("amd64", "cool", "no exporter"),
}
EXPORTER_DIR = "/var/lib/prometheus/node-exporter"
FULL_DISK = "/usr/share/doc/boardsuite"


def run(*command, check=True, **kwargs):
    return subprocess.run(command, check=check, capture_output=True, text=True, **kwargs)


def namespaces():
    listed = run("ip", "netns", "list", check=False).stdout
    return [line.split()[0] for line in listed.splitlines() if line.strip()]


def namespace_pids(name):
    listed = run("ip", "netns", "pids", name, check=False).stdout
    return [int(pid) for pid in listed.split()]


def is_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def end_processes(pids, grace=5.0):
    """SIGTERM, then SIGKILL for what is still there after the grace time."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            pids = [pid for pid in pids if os.path.exists(f"/proc/{pid}")]
            if not pids:
                return
            time.sleep(0.05)


def remove_namespace(name):
    end_processes(namespace_pids(name))
    run("ip", "netns", "delete", name, check=False)


def remove_stale_namespaces():
    """The namespaces of testbeds whose maker is gone (a run that crashed or was killed);
    a live maker's are never touched, whatever it is."""
    for name in namespaces():
        found = re.match(rf"^{re.escape(PREFIX)}(\d+)-", name)
        if found and not is_alive(int(found.group(1))):
            remove_namespace(name)


class Testbed:
    def __init__(self, folder, deb, stand_in, playbook, roots, boards=BOARDS):
        self.folder = folder
        self.deb = os.path.abspath(deb)
        self.stand_in = os.path.abspath(stand_in)
        self.playbook = os.path.abspath(playbook)
        self.roots = os.path.abspath(roots)
        self.boards = dict(boards)
        self.tag = f"{PREFIX}{os.getpid()}"
        self.controller = f"{self.tag}-ctl"
        self.address = {board: f"{SUBNET}.{11 + index}" for index, board in enumerate(self.boards)}
        self.sshd = {}
        self.made = []
        self.fleet = os.path.join(folder, "fleet")
        self.program = os.path.join(folder, "controller", "usr", "bin", "boardsuite")
        atexit.register(self.remove)

    def namespace(self, board):
        return f"{self.tag}-{board}"

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def upper(self, board, *parts):
        """What the board wrote over its root (a path inside it, from /)."""
        return os.path.join(self.folder, board, "upper", *(part.lstrip("/") for part in parts))

    # -- set-up -------------------------------------------------------------------------

    def make_roots(self):
        """The boards' Debian roots, made once per build folder; the amd64 one holds what
        the package depends on, since a board reaches no archive."""
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        # The first of each alternative, without its version.
        names = sorted({re.split(r"[\s(:|]", part.strip())[0] for part in depends.split(",") if part.strip()})
        # Both at once: each is mostly waiting for the archive and for dpkg.
        makers = {arch: subprocess.Popen([MAKE_ROOT, arch, os.path.join(self.roots, arch)] + (names if arch == "amd64" else []),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                  for arch in sorted({arch for arch, _, _ in self.boards.values() if arch})}
        for arch, maker in makers.items():
            _, said = maker.communicate()
            if maker.returncode != 0:
                raise RuntimeError(f"the {arch} board root could not be made: {said.strip()}")

    def start(self):
        remove_stale_namespaces()
        self.make_roots()
        self._keys()
        self._network()
        self._boards()
        run("dpkg-deb", "-x", self.deb, self.path("controller"))
        os.makedirs(self.path("packages"))
        shutil.copy(self.deb, self.path("packages"))
        self._inventory()
        for board, (arch, _, _) in self.boards.items():
            if arch:
                self.start_sshd(board)

    def _keys(self):
        run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fleet-test-controller",
            "-f", self.path("client_key"))
        known = []
        for board, (arch, _, _) in self.boards.items():
            os.makedirs(self.upper(board, "etc", "ssh"))
            if not arch:
                continue
            key = self.upper(board, "etc", "ssh", "ssh_host_ed25519_key")
            run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", board, "-f", key)
            with open(key + ".pub") as handle:
                kind, body = handle.read().split()[:2]
            known.append(f"{self.address[board]} {kind} {body}\n")
            shutil.copy(self.path("client_key.pub"), self.upper(board, "etc", "ssh", "authorized_keys"))
        with open(self.path("known_hosts"), "w") as handle:
            handle.writelines(known)

    def _network(self):
        ctl = self.controller
        run("ip", "netns", "add", ctl)
        self.made.append(ctl)
        run("ip", "-n", ctl, "link", "set", "lo", "up")
        run("ip", "-n", ctl, "link", "add", "fleet0", "type", "bridge")
        run("ip", "-n", ctl, "addr", "add", f"{SUBNET}.1/24", "dev", "fleet0")
        run("ip", "-n", ctl, "link", "set", "fleet0", "up")
        for board in self.boards:
            name = self.namespace(board)
            run("ip", "netns", "add", name)
            self.made.append(name)
            run("ip", "-n", name, "link", "set", "lo", "up")
            run("ip", "-n", ctl, "link", "add", board, "type", "veth", "peer", "name", "eth0", "netns", name)
            run("ip", "-n", ctl, "link", "set", board, "master", "fleet0", "up")
            run("ip", "-n", name, "addr", "add", f"{self.address[board]}/24", "dev", "eth0")
            run("ip", "-n", name, "link", "set", "eth0", "up")

    def _boards(self):
        """Each board's own files, written into its upper folder before its root is
        mounted: its sshd's settings and key, the firmware stand-in where Raspberry Pi OS
        has vcgencmd, and the node exporter's folder as Debian's package leaves it."""
        for board, (arch, firmware, trouble) in self.boards.items():
            if not arch:
                continue
            for folder in ("usr/bin", "run/sshd", FULL_DISK) + (() if trouble == "no exporter" else (EXPORTER_DIR,)):
                os.makedirs(self.upper(board, folder), mode=0o755, exist_ok=True)
            os.makedirs(self.path(board, "work"))
            os.makedirs(self.path(board, "root"))
            os.chmod(self.upper(board), 0o755)
            tool = self.upper(board, "usr/bin/vcgencmd")
            if firmware == "no-firmware":
                with open(tool, "w") as handle:
                    handle.write(VCHI_FAILED)
            else:
                shutil.copy(self.stand_in, tool)
            os.chmod(tool, 0o755)
            if firmware == "hot":
                with open(self.upper(board, "usr/bin/state"), "w") as handle:
                    handle.write("hot\n")
            with open(self.upper(board, "etc/ssh/board_sshd_config"), "w") as handle:
                handle.write(
                    f"ListenAddress {self.address[board]}:22\n"
                    "HostKey /etc/ssh/ssh_host_ed25519_key\n"
                    "PidFile /run/sshd.pid\n"
                    "AuthorizedKeysFile /etc/ssh/authorized_keys\n"
                    "PermitRootLogin no\n"
                    "PasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\n"
                    "UsePAM no\n"
                    "X11Forwarding no\n"
                    "PrintMotd no\n"
                    "Subsystem sftp internal-sftp\n")

    def _inventory(self):
        hosts = {board: {"ansible_host": self.address[board]} for board in self.boards}
        inventory = {"all": {"children": {"boards": {"hosts": hosts, "vars": {
            "ansible_user": "pi",
            "ansible_python_interpreter": "/usr/bin/python3",
            "ansible_ssh_private_key_file": self.path("client_key"),
            "ansible_ssh_common_args": f"-o UserKnownHostsFile={self.path('known_hosts')} "
                                       "-o StrictHostKeyChecking=yes -o ConnectTimeout=10",
            "boardsuite_packages_dir": self.path("packages"),
            "boardsuite_fleet_dir": self.fleet,
            "boardsuite_controller_program": self.program,
            "boardsuite_prometheus_dir": EXPORTER_DIR,
            "boardsuite_poll_seconds": 5,
            "boardsuite_async_seconds": 600,
        }}}}}
        # JSON is YAML: Ansible's YAML inventory reads it.
        with open(self.path("inventory.yml"), "w") as handle:
            json.dump(inventory, handle, indent=1)

    # -- the boards' sshd ---------------------------------------------------------------

    # Run in the board's network namespace, in a mount namespace of its own: the board's
    # root, its kernel file systems and a /dev of the few nodes a system needs, then sshd
    # in that root.
    BOOT = """set -eu
root=$1
mount -t overlay overlay -o "lowerdir=$2,upperdir=$3,workdir=$4" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t tmpfs -o mode=0755,size=1m dev "$root/dev"
mknod -m 666 "$root/dev/null" c 1 3
mknod -m 666 "$root/dev/zero" c 1 5
mknod -m 666 "$root/dev/full" c 1 7
mknod -m 666 "$root/dev/random" c 1 8
mknod -m 666 "$root/dev/urandom" c 1 9
mknod -m 666 "$root/dev/tty" c 5 0
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,size=16m shm "$root/dev/shm"
[ -z "$5" ] || mount -t tmpfs -o size=4k full "$root$5"
exec chroot "$root" /usr/sbin/sshd -D -e -f /etc/ssh/board_sshd_config
"""

    def start_sshd(self, board):
        arch, _, trouble = self.boards[board]
        pid_file = self.upper(board, "run/sshd.pid")
        if os.path.exists(pid_file):
            os.unlink(pid_file)
        with open(self.path(board, "sshd.log"), "a") as log:
            process = subprocess.Popen(
                ["ip", "netns", "exec", self.namespace(board), "unshare", "--mount", "--propagation", "private",
                 "sh", "-c", self.BOOT, board, self.path(board, "root"), os.path.join(self.roots, arch),
                 self.upper(board), self.path(board, "work"), FULL_DISK if trouble == "full disk" else ""],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.sshd[board] = process
        # sshd writes its process id once it listens.
        for _ in range(400):
            if os.path.exists(pid_file) and os.path.getsize(pid_file) > 0:
                return
            if process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"the sshd of {board} did not start: {self.read(board, 'sshd.log')}")

    def stop_sshd(self, board):
        process = self.sshd.pop(board)
        process.terminate()
        process.wait(timeout=10)

    def read(self, *parts):
        try:
            with open(self.path(*parts), encoding="utf-8", errors="replace") as handle:
                return handle.read()
        except OSError:
            return ""

    # -- the play -----------------------------------------------------------------------

    def play(self, command, args, timeout=600, extra=None, log_name="play.log"):
        """ansible-playbook from the controller's namespace; its output goes to LOG_NAME."""
        with open(self.path("ansible.cfg"), "w") as handle:
            handle.write("[defaults]\n")
        environment = dict(
            os.environ,
            ANSIBLE_CONFIG=self.path("ansible.cfg"),
            ANSIBLE_HOME=self.path("ansible-home"),
            ANSIBLE_LOCAL_TEMP=self.path("ansible-local"),
            # A persisting master connection would leave ssh and sshd processes behind.
            ANSIBLE_SSH_ARGS="-o ControlMaster=no -o ControlPersist=no",
            ANSIBLE_NOCOLOR="1",
            ANSIBLE_FORCE_COLOR="0",
            ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3",
        )
        variables = json.dumps(dict({"boardsuite_command": command, "boardsuite_args": list(args)}, **(extra or {})))
        self.connections = []
        with open(self.path(log_name), "w") as log:
            process = subprocess.Popen(
                ["ip", "netns", "exec", self.controller, "ansible-playbook", "-i", self.path("inventory.yml"),
                 self.playbook, "-e", variables],
                cwd=self.folder, env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + timeout
            while process.poll() is None and time.monotonic() < deadline:
                self.connections.append((self._waiting(log_name), self._ssh_clients()))
                time.sleep(0.5)
            if process.poll() is None:
                process.kill()
            process.wait()
        return process.returncode, self.read(log_name)

    def _waiting(self, log_name):
        """Whether the play is between the sessions' start and their end."""
        log = self.read(log_name)
        return "TASK [boardsuite : Wait for the session's end]" in log and \
            "TASK [boardsuite : Remove the finished job's record]" not in log

    def _ssh_clients(self):
        """The process ids of the controller's ssh clients."""
        return frozenset(pid for pid, command in self.processes(self.controller)
                         if command.split(" ")[0] in ("ssh", "/usr/bin/ssh"))

    def processes(self, name):
        """[(pid, command line)] of the namespace's processes."""
        found = []
        for pid in namespace_pids(name):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as handle:
                    found.append((pid, handle.read().replace(b"\0", b" ").decode(errors="replace").strip()))
            except OSError:
                pass
        return found

    def running(self):
        """{namespace: [(pid, command line) of each of its processes]}"""
        return {name: self.processes(name) for name in self.made}

    def traces(self):
        """Every process on this machine that still has a mount of the testbed's folder or
        runs in one of its roots: [(pid, what)]."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/mountinfo", encoding="utf-8", errors="replace") as handle:
                    mounts = [line for line in handle if self.folder in line]
                root = os.readlink(f"/proc/{entry}/root")
            except OSError:
                continue
            if mounts or root.startswith(self.folder):
                found.append((int(entry), root, mounts[:2]))
        return found

    # -- clean-up -----------------------------------------------------------------------

    def remove(self):
        for board in list(self.sshd):
            try:
                self.stop_sshd(board)
            except (OSError, subprocess.TimeoutExpired):
                pass
        for name in reversed(self.made):
            remove_namespace(name)
        self.made = []


def demo(arguments):
    """The seven-board fleet: board1 cool, board2 hot, board3 without its firmware, board4
    a 32-bit userland, board5 unreachable, board6 a full disk, board7 no node exporter."""
    folder = os.path.abspath(arguments.keep or tempfile.mkdtemp(prefix="boardsuite-fleet-"))
    os.makedirs(folder, exist_ok=True)
    bed = Testbed(folder, arguments.deb, arguments.stand_in, arguments.playbook, arguments.roots)
    bed.start()
    args = ["--minutes", "1", "--copies", "1", "--fail-on", "throttled"]
    print(f"fleet-demo: boards {', '.join(f'{b} {bed.address[b]}' for b in bed.boards)}, reached as pi with sudo; "
          "board2 runs hot, board3's firmware cannot be reached, board4 is i386, board5 has no sshd, "
          "board6's disk is full, board7 has no node exporter's folder", flush=True)
    print(f"fleet-demo: ansible-playbook boardsuite.yml -e boardsuite_command=burnin "
          f"boardsuite_args='{' '.join(args)}' (about three minutes)", flush=True)
    status, log = bed.play("burnin", args)
    bed.remove()
    recap = log[log.find("PLAY RECAP"):] if "PLAY RECAP" in log else log[-3000:]
    # Each board's last words: those of the play that fails the boards that did not pass.
    judged = log.rfind("PLAY [Compare the boards")
    for line in log[judged if judged >= 0 else 0:].splitlines():
        if line.startswith("fatal: "):
            print(line)
    print(recap.rstrip())
    print(f"\nfleet-demo: ansible-playbook exit status {status}; the fleet table, {bed.fleet}/table.txt:\n")
    print(bed.read("fleet", "table.txt").rstrip())
    print(f"\nfleet-demo: reports in {bed.fleet}, the play's output in {bed.path('play.log')}")
    return 0 if os.path.exists(bed.path("fleet", "table.txt")) else 1


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--deb", required=True)
    parser.add_argument("--stand-in", required=True)
    parser.add_argument("--playbook", required=True)
    parser.add_argument("--roots", required=True, help="the folder of the boards' Debian roots, made there once")
    parser.add_argument("--keep", help="the folder for the testbed's files (default a new one in /tmp)")
    sys.exit(demo(parser.parse_args()))
