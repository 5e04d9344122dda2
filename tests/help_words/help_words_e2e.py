"""A first word --help, -h or --version: every program prints its usage or the suite's
version and ends with 0, in an empty folder that stays empty, with no display and no
firmware tool, starting nothing. The usage says what the program's manual page says.
Any other word, or these words elsewhere, still starts the program's run."""
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile

import suite_e2e
from suite_e2e import options

WORDS = ("--help", "-h", "--version")
# The programs' commands run through /bin/sh, which finds them on this search path.
WATCHED_TOOLS = ("grep", "cat")


def programs():
    return dict(entry.split("=", 1) for entry in options()["programs"].split(","))


def plain(text):
    """scdoc text without its bold and underline marks."""
    return text.replace("\\_", "\0").replace("*", "").replace("_", "").replace("\0", "_")


def numbers(text):
    return set(re.findall(r"(?<![\w.])\d+(?:\.\d+)?(?!\w)", text))


def man_sections(name):
    """The sections of the page that describes the program, as lists of lines."""
    for source in sorted(glob.glob(os.path.join(options()["man"], "*.1.scd"))):
        with open(source, encoding="utf-8") as handle:
            sections, heading = {}, None
            for line in handle.read().splitlines():
                if line.startswith("# "):
                    heading = line[2:]
                    sections[heading] = []
                elif heading:
                    sections[heading].append(line)
        named = next(line for line in sections["NAME"] if line).split(" - ")[0].split(", ")
        if name in named:
            return sections
    raise AssertionError("no manual page names " + name)


def man_page(name):
    """What the page gives as the program's synopsis, options, exit statuses and results file."""
    sections = man_sections(name)
    synopsis = [plain(line) for line in sections["SYNOPSIS"] if plain(line).startswith(name + " ")]
    option_list, texts = [], {}
    lines = sections["OPTIONS"]
    for at, line in enumerate(lines):
        item = re.fullmatch(r"\*([A-Z])\*(?: _(\w+)_)?", line)
        if item:
            option_list.append((item.group(1), item.group(2)))
            body = []
            for following in lines[at + 1:]:
                if not following.startswith("\t"):
                    break
                body.append(following.strip())
            texts[item.group(1)] = plain(" ".join(body))
    statuses = [int(m.group(1)) for m in (re.fullmatch(r"\*(\d+)\*", line) for line in sections["EXIT STATUS"]) if m]
    results = plain(next(line for line in sections["FILES"] if line.startswith("_")))
    return synopsis, option_list, texts, statuses, results


def usage_parts(text):
    """The same parts of a usage text: its synopsis lines (a deeper indent goes on with
    the line before), the option lines with their indented rest, the results file and
    the exit statuses."""
    lines = text.splitlines()
    synopsis = []
    while lines and (lines[0].startswith("Usage: ") or lines[0].startswith("       ")):
        line = lines.pop(0)
        if line.startswith("        ") and synopsis:
            synopsis[-1] += " " + line.strip()
        else:
            synopsis.append(line[7:])
    option_list, texts, statuses, results = [], {}, [], ""
    part, last = "options", None
    for line in lines:
        if line.startswith("Results file: "):
            part, results = "results", line[len("Results file: "):]
        elif line == "Exit status:":
            part = "statuses"
        elif part == "options":
            option = re.fullmatch(r"  ([A-Z])(?: (\w+))?(?:  +(.*))?", line)
            if option:
                last = option.group(1)
                option_list.append((last, option.group(2)))
                texts[last] = option.group(3) or ""
            elif last and re.match(r" {5,}\S", line):
                texts[last] += " " + line.strip()
            else:
                last = None
        elif part == "results":
            results += " " + line
        elif part == "statuses":
            status = re.match(r"  (\d+)  ", line)
            if status:
                statuses.append(int(status.group(1)))
            elif not line.startswith("     "):
                part = "end"
    return synopsis, option_list, texts, statuses, results


class HelpWords(suite_e2e.ProgramTest):
    def setUp(self):
        super().setUp()
        self.tools = tempfile.TemporaryDirectory(prefix="suite-tools-")
        self.seen = os.path.join(self.tools.name, "started.txt")
        # Stand-ins that note each start and hand over to the real tool, so a program's
        # run is the same as ever. No vcgencmd among them.
        for tool in WATCHED_TOOLS:
            real = shutil.which(tool)
            path = os.path.join(self.tools.name, tool)
            with open(path, "w") as script:
                script.write("#!/bin/sh\necho %s >> %s\nexec %s \"$@\"\n" % (tool, shlex.quote(self.seen), real))
            os.chmod(path, 0o755)
        self.env = {name: value for name, value in os.environ.items()
                    if name not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "EGL_PLATFORM")}
        self.env["PATH"] = self.tools.name
        self.prefix = shlex.split(options().get("run-prefix", ""))
        if self.prefix:
            self.prefix[0] = shutil.which(self.prefix[0]) or self.prefix[0]

    def tearDown(self):
        self.tools.cleanup()
        super().tearDown()

    def started(self):
        if not os.path.exists(self.seen):
            return []
        with open(self.seen) as handle:
            return handle.read().split()

    def start(self, name, *args, folder, stdout=subprocess.PIPE):
        return subprocess.Popen(self.prefix + [programs()[name]] + list(args), cwd=folder, env=self.env,
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, text=True)

    def answer(self, name, word):
        """The program run with the one word in an empty folder: (status, stdout,
        stderr, what the folder holds afterwards)."""
        with tempfile.TemporaryDirectory(prefix="suite-e2e-") as folder:
            process = self.start(name, word, folder=folder)
            out, err = process.communicate(timeout=120)
            return process.returncode, out, err, sorted(os.listdir(folder))

    def test_each_word_answers_at_once_and_touches_nothing(self):
        for name in programs():
            usages = set()
            for word in WORDS:
                with self.subTest(program=name, word=word):
                    status, out, err, left = self.answer(name, word)
                    self.assertEqual((status, err, left, self.started()), (0, "", [], []), out)
                    if word == "--version":
                        self.assertEqual(out, "%s (boardsuite) %s\n" % (name, options()["version"]))
                    else:
                        self.assertIn("Usage: %s " % name, out)
                        usages.add(out)
            self.assertEqual(len(usages), 1, "--help and -h give the same usage")

    def test_usage_says_what_the_manual_page_says(self):
        for name in programs():
            if name == "boardsuite":
                continue  # its help is made by its option parser, its page written apart
            with self.subTest(program=name):
                status, out, _, _ = self.answer(name, "--help")
                self.assertEqual(status, 0)
                synopsis, option_list, texts, statuses, results = usage_parts(out)
                man_synopsis, man_options, man_texts, man_statuses, man_results = man_page(name)
                self.assertEqual(synopsis, man_synopsis)
                self.assertEqual(option_list, man_options)
                for letter, _ in option_list:
                    with self.subTest(option=letter):
                        self.assertLessEqual(numbers(texts[letter]), numbers(man_texts[letter]),
                                             "%r against %r" % (texts[letter], man_texts[letter]))
                        said = re.search(r"Default:? (.*?)\.(?:\s|$)", man_texts[letter])
                        if said:
                            default = re.search(r"default ([^)]*)", texts[letter])
                            self.assertTrue(default, texts[letter])
                            self.assertLessEqual(numbers(default.group(1)), numbers(said.group(1)))
                self.assertEqual(statuses, man_statuses)
                self.assertTrue(results.startswith(man_results), "%r against %r" % (results, man_results))

    def test_an_unwritable_console_is_said_with_status_three(self):
        with tempfile.TemporaryDirectory(prefix="suite-e2e-") as folder, open("/dev/full", "w") as full:
            name = "livloops"
            process = self.start(name, "--version", folder=folder, stdout=full)
            _, err = process.communicate(timeout=120)
            self.assertEqual((process.returncode, err), (3, "%s: cannot write standard output: "
                                                            "No space left on device\n" % name))
            self.assertEqual(os.listdir(folder), [])

    def test_other_words_start_the_run(self):
        # Each run is seen to start (its results file opened, its banner written), then
        # ended; its length keeps it running until then however slow the machine. What
        # such runs do is the programs' own tests' matter.
        cases = [
            ("livloops", ["--helpme", "x", "S", "60"], "LoopsLog0.txt", "Livermore Loops"),
            ("livloops", ["-H", "S", "60"], "LoopsLog0.txt", "Livermore Loops"),
            ("emberfloat1", ["M", "100", "--help"], "log0.txt", "#####"),
            ("emberfloat2", ["-help", "M", "100"], "log0.txt", "#####"),
            ("intstress", ["L", "2", "S", "1000", "-h"], "logInt2.txt", "#####"),
            ("storestress", ["--Help", "x", "L", "3", "R", "1", "P", "1", "M", "1000"], "IOlog3.txt", "#####"),
            ("Thermwatch", ["-version", "x", "P", "1000"], "Thermwatch.txt", "Using 1000 samples"),
        ]
        for name, args, results, banner in cases:
            if name not in programs():
                continue
            with self.subTest(program=name, args=args), tempfile.TemporaryDirectory(prefix="suite-e2e-") as folder:
                process = self.start(name, *args, folder=folder, stdout=subprocess.DEVNULL)
                try:
                    self.wait_for_text(results, banner, folder=folder)
                finally:
                    process.send_signal(signal.SIGTERM)
                    _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, -signal.SIGTERM, err)

    def test_a_help_word_after_the_first_is_an_ordinary_word(self):
        # Position 5 is beyond the monitor's options: two samples, as without it.
        with tempfile.TemporaryDirectory(prefix="suite-e2e-") as folder:
            process = self.start("Thermwatch", "P", "1", "S", "1", "--help", folder=folder)
            out, err = process.communicate(timeout=300)
            self.assertEqual((process.returncode, err), (0, ""))
            self.assertNotIn("Usage", out)
            with open(os.path.join(folder, "Thermwatch.txt"), encoding="latin-1") as handle:
                text = handle.read()
            self.assertIn(" Using 1 samples at 1 second intervals", text)
            self.assertIn(" End at ", text)
            # The watch on outside commands sees those of a run.
            self.assertIn("cat", self.started())


if __name__ == "__main__":
    suite_e2e.main()
