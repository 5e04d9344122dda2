"""Running the suite's built programs end to end, each in a fresh temporary folder.

A test script is started by CTest as
    python3 script.py --run-prefix="EMULATOR ARGS" --name=value ...
and reads its own --name=value arguments with options(); run() starts a program (under
the emulator in a cross build) in a new folder and gives back what it printed and wrote.
"""
import argparse
import os
import resource
import shlex
import subprocess
import sys
import tempfile
import unittest

_OPTIONS = {}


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

    def run_program(self, program, *args, stdin="", timeout=600, prepare=None, prefix=None,
                    env=None, preexec_fn=None):
        """env: variables added to this process's environment; preexec_fn: run in the
        child before the program starts (resource limits, for instance)."""
        if prepare:
            prepare(self.folder)
        command = shlex.split(_OPTIONS.get("run-prefix", "")) if prefix is None else prefix
        command = command + [program] + [str(a) for a in args]
        environment = dict(os.environ, **env) if env else None
        completed = subprocess.run(command, cwd=self.folder, input=stdin, capture_output=True,
                                   text=True, encoding="latin-1", timeout=timeout,
                                   env=environment, preexec_fn=preexec_fn)
        return Run(self.folder, completed)


def refuse_large_allocations(sanitized, most_bytes=1 << 30):
    """(env, preexec_fn) for run_program under which the program cannot have more than
    most_bytes of memory. A sanitizer build cannot run under an address-space limit, so
    its allocator is told to refuse instead; any other build gets the limit."""
    if sanitized:
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {"ASAN_OPTIONS": asan + ":allocator_may_return_null=1:max_allocation_size_mb=%d" % (most_bytes >> 20)}, None
    return None, lambda: resource.setrlimit(resource.RLIMIT_AS, (most_bytes, most_bytes))


def main():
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
    unittest.main(argv=remaining, verbosity=2)
