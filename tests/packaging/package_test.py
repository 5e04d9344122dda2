"""The Debian package of this build: control data, file list, programs for the right
machine, and (on this machine's own architecture) programs that run from where the
package is unpacked, finding their private helper and taking the board's tool first."""
import gzip
import os
import re
import stat
import subprocess
import tempfile
import time
import unittest

import suite_e2e
from suite_e2e import ProgramTest, options

PACKAGE = "boardsuite"
# The libraries a program may need, by the Debian package that has them.
PACKAGE_OF = {
    "libc.so.6": "libc6", "libm.so.6": "libc6", "libstdc++.so.6": "libstdc++6", "libgcc_s.so.1": "libgcc-s1",
    "libEGL.so.1": "libegl1", "libGLESv1_CM.so.1": "libgles1", "libX11.so.6": "libx11-6",
}
MACHINE = {"amd64": "X86-64", "armhf": "ARM", "arm64": "AArch64"}
SAMPLE = re.compile(r"^ +\d+\.\d +(\d+) scaling MHz, +(\d+) ARM MHz, (.*)$", re.M)
DOC = "usr/share/doc/boardsuite"
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def read(path):
    """The file's text, empty while it does not exist."""
    if not os.path.exists(path):
        return ""
    with open(path, encoding="latin-1") as handle:
        return handle.read()


def listed(name):
    """A comma-separated option as a list: what the build installs."""
    return [item for item in options()[name].split(",") if item]


def programs():
    return listed("programs")


def stanzas(text):
    """Debian control-style paragraphs: [{field: value}], continuation lines joined with
    newlines, a lone "." an empty line."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")):
                if name is None:
                    raise ValueError(f"continuation line before any field: {line!r}")
                fields[name] += "\n" + ("" if line.strip() == "." else line.strip())
            else:
                name, colon, value = line.partition(":")
                if not colon or not re.fullmatch(r"[A-Za-z][A-Za-z0-9-]*", name):
                    raise ValueError(f"not a field: {line!r}")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


# A Markdown link or picture: its text, then where it leads.
LINK = re.compile(r"\[([^\]]*)\]\([^)]*\)")
LINK_TARGET = re.compile(r"\[[^\]]*\]\(([^)]*)\)")


def readme_pictures():
    """The pictures the sources' README shows, by their paths beside it."""
    with open(os.path.join(options()["sources"], "README.md"), encoding="utf-8") as handle:
        return set(re.findall(r"!\[[^\]]*\]\(([^)]+)\)", handle.read()))


def file_list(deb):
    """dpkg-deb -c: {path: (mode, owner, link target or None)}"""
    entries = {}
    for line in output("dpkg-deb", "-c", deb).splitlines():
        mode, owner, _, _, _, path, *link = line.split()
        entries[path.removeprefix("./").rstrip("/")] = (mode, owner, link[1] if link else None)
    return entries


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = options()["deb"]
        cls.fields = {name: output("dpkg-deb", "-f", cls.deb, name).strip()
                      for name in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Description")}
        cls.entries = file_list(cls.deb)
        cls._root = tempfile.TemporaryDirectory(prefix="suite-package-")
        cls.root = cls._root.name
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls._root.cleanup()

    def elf_files(self):
        return [os.path.join(self.root, path) for path, (mode, _, _) in self.entries.items()
                if mode.startswith("-") and "x" in mode]

    def test_control_names_version_architecture_and_maintainer(self):
        self.assertEqual(self.fields["Package"], PACKAGE)
        self.assertEqual(self.fields["Version"], options()["version"])
        self.assertEqual(self.fields["Architecture"], options()["architecture"])
        self.assertRegex(self.fields["Maintainer"], r"^boardsuite developers <[^@<>]+@[^@<>]+>$")
        summary, *long_lines = self.fields["Description"].splitlines()
        self.assertLess(len(summary), 80)
        self.assertGreaterEqual(len(long_lines), 3, "a long description of its own")
        machines = {"armhf": "Raspberry Pi 1, Zero", "arm64": "64-bit system", "amd64": "x86-64"}
        self.assertIn(machines[options()["architecture"]], " ".join(long_lines), "which machines it is for")

    def test_depends_name_the_package_of_every_library_the_programs_need(self):
        depends = {entry.split(" ")[0] for entry in self.fields["Depends"].split(", ")}
        self.assertNotRegex(self.fields["Depends"], r":|-cross", "the target's own packages, by their plain names")
        needed = set()
        for program in self.elf_files():
            needed |= set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", output("readelf", "-d", program)))
        self.assertTrue(needed)
        for library in needed:
            self.assertIn(PACKAGE_OF.get(library, library), depends, library)
        self.assertLessEqual({"libc6", "libstdc++6", "libgcc-s1"}, depends)
        if "Vistamark" in programs():
            self.assertLessEqual({"libegl1", "libgles1", "libx11-6"}, depends)

    def test_files_where_the_file_system_hierarchy_puts_them(self):
        expected = {f"{DOC}/{name}" for name in ("copyright", "changelog.gz", "changelog.Debian.gz", "README.md")}
        expected |= {f"{DOC}/{picture}" for picture in readme_pictures()}
        expected |= {f"usr/libexec/boardsuite/{helper}" for helper in listed("helpers")}
        expected |= {f"usr/share/boardsuite/{name}" for name in listed("data")}
        for program in programs():
            expected |= {f"usr/bin/{program}", f"usr/share/man/man1/{program}.1.gz"}
        if "Vistamark" in programs():
            self.assertLessEqual({"opengl.raw", "benchmk.raw", "raspi.raw"}, set(listed("data")))
        files = {path for path, (mode, _, _) in self.entries.items() if not mode.startswith("d")}
        self.assertEqual(files, expected)
        for path, (mode, owner, link) in self.entries.items():
            self.assertEqual(owner, "root/root", path)
            if mode.startswith("l"):
                self.assertIn(os.path.join(os.path.dirname(path), link), self.entries, f"{path} -> {link}")
            elif mode.startswith("d") or path in self.executables():
                self.assertEqual(mode[1:], "rwxr-xr-x", path)
            else:
                self.assertEqual(mode[1:], "rw-r--r--", path)

    def executables(self):
        return ({f"usr/bin/{program}" for program in programs()} |
                {f"usr/libexec/boardsuite/{helper}" for helper in listed("helpers")})

    def test_same_files_as_the_amd64_package(self):
        reference = options().get("amd64-deb", "")
        if options()["architecture"] == "amd64" or not os.path.exists(reference):
            self.skipTest("no amd64 package of these sources to compare with (the native preset makes it)")
        self.assertEqual(sorted(self.entries), sorted(file_list(reference)))

    def test_programs_are_stripped_and_made_for_the_architecture(self):
        machine = MACHINE[options()["architecture"]]
        for path in self.executables():
            program = os.path.join(self.root, path)
            self.assertRegex(output("readelf", "-h", program), rf"Machine:\s+.*{machine}", path)
            self.assertNotIn(".symtab", output("readelf", "-S", program), path)
        if options()["architecture"] == "armhf":
            self.assertIn("hard-float ABI", output("readelf", "-h", os.path.join(self.root, "usr/bin/Thermwatch")))

    def test_copyright_is_machine_readable_and_names_the_mit_license(self):
        with open(os.path.join(self.root, DOC, "copyright"), encoding="utf-8") as handle:
            header, *paragraphs = stanzas(handle.read())
        self.assertEqual(header["Format"], DEP5_FORMAT)
        self.assertEqual(header["Upstream-Name"], PACKAGE)
        files = [paragraph for paragraph in paragraphs if "Files" in paragraph]
        self.assertEqual([paragraph["Files"] for paragraph in files], ["*"])
        self.assertRegex(files[0]["Copyright"], r"^2026 The board stress suite developers$")
        self.assertEqual(files[0]["License"], "MIT")
        licenses = {paragraph["License"].split("\n")[0]: paragraph["License"] for paragraph in paragraphs
                    if "Files" not in paragraph}
        self.assertEqual(list(licenses), ["MIT"], "one stand-alone paragraph with the licence's text")
        with open(os.path.join(options()["sources"], "LICENSE"), encoding="utf-8") as handle:
            license_text = handle.read()
        words = lambda text: text.split()
        self.assertIn(" ".join(words(licenses["MIT"])[1:]), " ".join(words(license_text)),
                      "the same text as LICENSE")
        self.assertIn("Permission is hereby granted, free of charge", licenses["MIT"])

    def test_doc_folder_holds_the_readme_and_both_changelogs(self):
        with open(os.path.join(self.root, DOC, "README.md"), encoding="utf-8") as installed, \
                open(os.path.join(options()["sources"], "README.md"), encoding="utf-8") as source:
            installed, source = installed.read(), source.read()
        # The same text; only where its links lead differs, and each leads to a file of the package.
        self.assertEqual(re.sub(LINK, r"\1", installed), re.sub(LINK, r"\1", source))
        targets = [target for target in re.findall(LINK_TARGET, installed) if not re.match(r"\w+:|#", target)]
        self.assertTrue(targets)
        for target in targets:
            with self.subTest(link=target):
                path = target.removeprefix("/") if target.startswith("/") else os.path.join(DOC, target)
                self.assertIn(os.path.normpath(path).rstrip("/"), self.entries)
        with gzip.open(os.path.join(self.root, DOC, "changelog.gz"), "rt", encoding="utf-8") as handle:
            self.assertRegex(handle.read(), rf"(?m)^## {re.escape(options()['version'].split('-')[0])} ")
        with gzip.open(os.path.join(self.root, DOC, "changelog.Debian.gz"), "rt", encoding="utf-8") as handle:
            self.assertTrue(handle.read().startswith(f"{PACKAGE} ({options()['version']}) "))

    def test_manual_pages_name_installed_documents(self):
        named = set()
        for program in programs():
            page = os.path.join(self.root, "usr/share/man/man1", f"{program}.1.gz")
            with gzip.open(os.path.realpath(page), "rt", encoding="utf-8") as handle:
                text = handle.read().replace("\\&", "").replace("\\-", "-")
            for path in re.findall(r"/usr/share/doc/[\w./+-]*\w", text):
                with self.subTest(page=program, path=path):
                    self.assertIn(path.removeprefix("/"), self.entries)
                    named.add(path)
        self.assertIn(f"/{DOC}/README.md", named)

    def test_manual_pages_open_from_the_package(self):
        for program in programs():
            page = os.path.join(self.root, "usr/share/man/man1", f"{program}.1.gz")
            shown = subprocess.run(["man", "--warnings", "-l", os.path.realpath(page)], capture_output=True,
                                   text=True, env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual((shown.returncode, shown.stderr), (0, ""), program)
            self.assertIn(program, shown.stdout)


class UnpackedPrograms(ProgramTest):
    """The programs run from wherever the package is unpacked, from any folder."""

    def setUp(self):
        super().setUp()
        host = output("dpkg", "--print-architecture").strip()
        if host != options()["architecture"]:
            self.skipTest("another machine's programs")
        self.root = os.path.join(self.folder, "root")
        subprocess.run(["dpkg-deb", "-x", options()["deb"], self.root], check=True)
        self.elsewhere = os.path.join(self.folder, "elsewhere")
        os.mkdir(self.elsewhere)

    def samples(self, path):
        run = self.run_program(os.path.join(self.root, "usr/bin/Thermwatch"), "P", "1", "S", "1",
                               cwd=self.elsewhere, env={"PATH": path})
        self.assertEqual((run.status, run.stderr), (0, ""))
        samples = SAMPLE.findall(run.file("Thermwatch.txt"))
        self.assertEqual(len(samples), 2, run.file("Thermwatch.txt"))
        return samples

    def test_monitor_finds_its_stand_in(self):
        if any(os.path.exists(tool) for tool in ("/usr/bin/vcgencmd", "/opt/vc/bin/vcgencmd")):
            self.skipTest("this machine has the board's own tool")
        for _, _, temperature in self.samples("/usr/bin:/bin"):
            self.assertRegex(temperature, r"^temp=", "the stand-in's answer")

    def test_monitor_takes_the_boards_tool_on_the_search_path(self):
        if any(os.path.exists(tool) for tool in ("/usr/bin/vcgencmd", "/opt/vc/bin/vcgencmd")):
            self.skipTest("this machine has the board's own tool")
        tools = os.path.join(self.folder, "tools")
        os.mkdir(tools)
        fake = os.path.join(tools, "vcgencmd")
        with open(fake, "w") as handle:
            handle.write("#!/bin/sh\ncase \"$1\" in\n"
                         "  measure_clock) echo 'frequency(48)=1234000000' ;;\n"
                         "  measure_temp) echo \"temp=42.5'C\" ;;\n"
                         "esac\n")
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        for _, arm, temperature in self.samples(f"{tools}:/usr/bin:/bin"):
            self.assertEqual((arm, temperature), ("1234", "temp=42.5'C"))

    def test_integer_test_writes_its_results_in_the_current_folder(self):
        run = self.run_program(os.path.join(self.root, "usr/bin/intstress"), cwd=self.elsewhere,
                               env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((run.status, run.stderr), (0, ""))
        self.assertIn("Result OK", run.file("logInt0.txt"))

    def test_graphics_test_finds_its_textures_here_first_then_installed(self):
        if "Vistamark" not in programs():
            self.skipTest("no graphics test in this build")
        program = os.path.join(self.root, "usr/bin/Vistamark")
        # Off screen, a small surface: no display server is needed.
        env = {"PATH": "/usr/bin:/bin", "DISPLAY": "", "EGL_PLATFORM": "surfaceless"}
        short = os.path.join(self.elsewhere, "opengl.raw")
        with open(short, "wb") as handle:
            handle.write(bytes(100))
        run = self.run_program(program, "W", "64", "H", "64", cwd=self.elsewhere, env=env)
        self.assertEqual(run.status, 1, "the current folder's copy comes first, even a short one")
        self.assertIn(" Error reading opengl.raw", run.stdout)
        os.remove(short)
        # Reliability mode of one minute: the first test line comes after 4 seconds, once
        # the installed textures have been read.
        process = self.start_program(program, "R", "1", "W", "64", "H", "64", cwd=self.elsewhere,
                                     env=dict(os.environ, **env))
        results = os.path.join(self.elsewhere, "Vistamark.txt")
        deadline = time.monotonic() + 120
        while process.poll() is None and time.monotonic() < deadline and " Test  1 " not in read(results):
            time.sleep(0.1)
        process.terminate()
        console, _ = process.communicate(timeout=30)
        self.assertIn(" Test  1 ", read(results), console.decode("latin-1"))


if __name__ == "__main__":
    suite_e2e.main()
