"""Three test boards on this machine, each a network namespace with its own sshd and its
own firmware stand-in, reached by the Ansible playbook from a controller namespace of its
own. The bridge lives in the controller's namespace, so nothing is added to this
machine's own network: the only addresses are the test's, 10.213.0.0/24, with no route
out.

The namespaces share this machine's file system, so every board gets folders of its own
(the unpacked package, the results, Ansible's temporary files) under the testbed's
folder, and the package is unpacked rather than installed.

Used by the fleet test and by scripts/fleet-demo.sh; run alone it is the demo:
    python3 testbed.py --deb=PACKAGE --stand-in=FAKE_VCGENCMD --playbook=PLAYBOOK [--keep=DIR]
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
BOARDS = ("board1", "board2", "board3")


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


def supports_option(program, command, option):
    shown = run(program, command, "--help", check=False)
    return re.search(rf"(^|\s){re.escape(option)}\b", shown.stdout) is not None


class Testbed:
    def __init__(self, folder, deb, stand_in, playbook, hot=("board2",), boards=BOARDS):
        self.folder = folder
        self.deb = os.path.abspath(deb)
        self.stand_in = os.path.abspath(stand_in)
        self.playbook = os.path.abspath(playbook)
        self.boards = list(boards)
        self.hot = set(hot)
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

    # -- set-up -------------------------------------------------------------------------

    def start(self):
        remove_stale_namespaces()
        self._keys()
        self._network()
        self._boards()
        run("dpkg-deb", "-x", self.deb, self.path("controller"))
        os.makedirs(self.path("packages"))
        shutil.copy(self.deb, self.path("packages"))
        self._inventory()
        for board in self.boards:
            self.start_sshd(board)

    def _keys(self):
        run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fleet-test-controller",
            "-f", self.path("client_key"))
        shutil.copy(self.path("client_key.pub"), self.path("authorized_keys"))
        known = []
        for board in self.boards:
            os.makedirs(self.path(board))
            key = self.path(board, "ssh_host_ed25519_key")
            run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", board, "-f", key)
            with open(key + ".pub") as handle:
                kind, body = handle.read().split()[:2]
            known.append(f"{self.address[board]} {kind} {body}\n")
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
        for board in self.boards:
            tools = self.path(board, "bin")
            os.makedirs(tools)
            shutil.copy(self.stand_in, os.path.join(tools, "vcgencmd"))
            os.chmod(os.path.join(tools, "vcgencmd"), 0o755)
            if board in self.hot:
                with open(os.path.join(tools, "state"), "w") as handle:
                    handle.write("hot\n")
            with open(self.path(board, "sshd_config"), "w") as handle:
                handle.write(
                    f"ListenAddress {self.address[board]}:22\n"
                    f"HostKey {self.path(board, 'ssh_host_ed25519_key')}\n"
                    f"PidFile {self.path(board, 'sshd.pid')}\n"
                    f"AuthorizedKeysFile {self.path('authorized_keys')}\n"
                    "PermitRootLogin prohibit-password\n"
                    "PasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\n"
                    "UsePAM no\n"
                    # The testbed's folder is under /tmp, which others may write to.
                    "StrictModes no\n"
                    "X11Forwarding no\n"
                    "PrintMotd no\n"
                    "Subsystem sftp internal-sftp\n")

    def _inventory(self):
        hosts = {}
        for board in self.boards:
            hosts[board] = {
                "ansible_host": self.address[board],
                "boardsuite_remote_dir": self.path(board, "work"),
                "boardsuite_environment": {"PATH": f"{self.path(board, 'bin')}:/usr/sbin:/usr/bin:/sbin:/bin"},
                "ansible_remote_tmp": self.path(board, "ansible-tmp"),
                "ansible_async_dir": self.path(board, "ansible-async"),
            }
        inventory = {"all": {"children": {"boards": {"hosts": hosts, "vars": {
            "ansible_user": "root",
            "ansible_python_interpreter": "/usr/bin/python3",
            "ansible_ssh_private_key_file": self.path("client_key"),
            "ansible_ssh_common_args": f"-o UserKnownHostsFile={self.path('known_hosts')} "
                                       "-o StrictHostKeyChecking=yes -o ConnectTimeout=10",
            "boardsuite_install_method": "prefix",
            "boardsuite_become": False,
            "boardsuite_packages_dir": self.path("packages"),
            "boardsuite_fleet_dir": self.fleet,
            "boardsuite_controller_program": self.program,
            "boardsuite_poll_seconds": 5,
            "boardsuite_async_seconds": 600,
        }}}}}
        # JSON is YAML: Ansible's YAML inventory reads it.
        with open(self.path("inventory.yml"), "w") as handle:
            json.dump(inventory, handle, indent=1)

    # -- the boards' sshd ---------------------------------------------------------------

    def start_sshd(self, board):
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # its privilege separation folder
        pid_file = self.path(board, "sshd.pid")
        if os.path.exists(pid_file):
            os.unlink(pid_file)
        process = subprocess.Popen(
            ["ip", "netns", "exec", self.namespace(board), SSHD, "-D", "-f", self.path(board, "sshd_config"),
             "-E", self.path(board, "sshd.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sshd[board] = process
        # sshd writes its process id once it listens.
        for _ in range(200):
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

    def play(self, command, args, timeout=600):
        """ansible-playbook from the controller's namespace; its output goes to play.log."""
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
        extra = json.dumps({"boardsuite_command": command, "boardsuite_args": list(args)})
        self.connections = []
        with open(self.path("play.log"), "w") as log:
            process = subprocess.Popen(
                ["ip", "netns", "exec", self.controller, "ansible-playbook", "-i", self.path("inventory.yml"),
                 self.playbook, "-e", extra],
                cwd=self.folder, env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + timeout
            while process.poll() is None and time.monotonic() < deadline:
                self.connections.append((self._waiting(), self._ssh_clients()))
                time.sleep(0.5)
            if process.poll() is None:
                process.kill()
            process.wait()
        return process.returncode, self.read("play.log")

    def _waiting(self):
        """Whether the play is between the sessions' start and their end."""
        log = self.read("play.log")
        return "TASK [boardsuite : Wait for the session's end]" in log and \
            "TASK [boardsuite : Remove the finished job's record]" not in log

    def _ssh_clients(self):
        return sum(1 for _, command in self.processes(self.controller) if command.split(" ")[0] in ("ssh", "/usr/bin/ssh"))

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
    """The three-board fleet: board2 hot, board3's sshd stopped before the play."""
    folder = os.path.abspath(arguments.keep or tempfile.mkdtemp(prefix="boardsuite-fleet-"))
    os.makedirs(folder, exist_ok=True)
    bed = Testbed(folder, arguments.deb, arguments.stand_in, arguments.playbook)
    bed.start()
    bed.stop_sshd("board3")
    args = ["--minutes", "1", "--copies", "1"]
    if supports_option(bed.program, "burnin", "--fail-on"):
        args += ["--fail-on", "throttled"]
    print(f"fleet-demo: boards {', '.join(f'{b} {bed.address[b]}' for b in bed.boards)}; "
          "board2 runs hot, board3's sshd is stopped", flush=True)
    print(f"fleet-demo: ansible-playbook boardsuite.yml -e boardsuite_command=burnin "
          f"boardsuite_args='{' '.join(args)}' (about two minutes)", flush=True)
    status, log = bed.play("burnin", args)
    bed.remove()
    recap = log[log.find("PLAY RECAP"):] if "PLAY RECAP" in log else log[-3000:]
    for line in log.splitlines():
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
    parser.add_argument("--keep", help="the folder for the testbed's files (default a new one in /tmp)")
    sys.exit(demo(parser.parse_args()))
