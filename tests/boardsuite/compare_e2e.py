"""boardsuite compare end to end on real folders: symlink loops, overlong names, damaged
figures, hostile labels and a session too long to draw point by point."""
import csv
import json
import os
import shutil
import subprocess

from boardsuite_e2e import boardsuite
from suite_e2e import ProgramTest, main, options


def fixture(name):
    return os.path.join(options()["fixtures"], "sessions", name)


def assert_renders(test, svg):
    """Opens in the ordinary viewers with their ordinary limits."""
    checked = subprocess.run(["xmllint", "--noout", svg], capture_output=True, text=True)
    test.assertEqual(checked.returncode, 0, checked.stderr[:2000])
    png = svg[:-4] + ".png"
    rendered = subprocess.run(["rsvg-convert", svg, "-o", png], capture_output=True, text=True)
    test.assertEqual(rendered.returncode, 0, rendered.stderr[:2000])
    test.assertGreater(os.path.getsize(png), 10000)


class CompareTest(ProgramTest):
    def fan(self, name, summary=None, samples=None, text=None):
        """A copy of the fan session under name; summary(dict) and samples(list of lines)
        change it in place, then text(str) changes summary.json's text."""
        folder = os.path.join(os.fsencode(self.folder), os.fsencode(name))
        shutil.copytree(os.fsencode(fixture("fan")), folder)
        if summary:
            path = os.path.join(folder, b"summary.json")
            with open(path, encoding="utf-8") as handle:
                document = json.load(handle)
            summary(document)
            with open(path, "w", encoding="utf-8") as handle:
                json.dump(document, handle)
        if text:
            path = os.path.join(folder, b"summary.json")
            with open(path, encoding="utf-8") as handle:
                changed = text(handle.read())
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(changed)
        if samples:
            path = os.path.join(folder, b"samples.csv")
            with open(path, encoding="utf-8") as handle:
                lines = handle.read().splitlines()
            samples(lines)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("\n".join(lines) + "\n")
        return os.fsdecode(folder)

    def compare(self, *folders):
        # A far-off time once made the time axis endless: a hang fails here.
        return self.run_program(boardsuite(), "compare", *folders, "--out", "comparison", timeout=120)


class CompareFaults(CompareTest):
    def test_unreadable_and_repeated_folders_are_left_out_and_the_rest_compared(self):
        os.symlink("l2", os.path.join(self.folder, "l1"))
        os.symlink("l1", os.path.join(self.folder, "l2"))
        long_name = "x" * 300
        run = self.compare("l1", long_name, fixture("heatsink"), fixture("fan"), fixture("fan") + "/.")
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.stderr.splitlines(), [
            "boardsuite: left out l1: Too many levels of symbolic links",
            "boardsuite: left out %s: File name too long" % long_name,
            "boardsuite: left out %s/.: the same folder as %s" % (fixture("fan"), fixture("fan")),
        ])
        rows = run.stdout.splitlines()
        self.assertTrue(rows[1].startswith(" heatsink "), rows)
        self.assertTrue(rows[2].startswith(" fan "), rows)
        self.assertTrue(rows[3].startswith(" Times in min:s"), rows)

    def test_an_unusable_out_folder_ends_compare_before_the_table(self):
        os.symlink("o1", os.path.join(self.folder, "o1"))
        run = self.run_program(boardsuite(), "compare", fixture("fan"), "--out", "o1/comparison")
        self.assertEqual(run.status, 2, run.stderr)
        self.assertEqual(run.stderr, "boardsuite: cannot use the folder o1/comparison: Too many levels of symbolic links\n")
        self.assertEqual(run.stdout, "")

    def test_figures_no_session_can_have_are_damage(self):
        def sample(at, line):
            def change(lines):
                fields = lines[at].split(",")
                fields[line[0]] = line[1]
                lines[at] = ",".join(fields)
            return change
        damaged = [
            self.fan("far", samples=sample(3, (0, "1e300"))),
            self.fan("before", samples=sample(3, (0, "-1e308"))),
            self.fan("clock", samples=sample(3, (3, "3e9"))),
            self.fan("count", summary=lambda s: s.update(samples=-1)),
            self.fan("huge-count", summary=lambda s: s.update(samples=1e308)),
            self.fan("phase", summary=lambda s: s["phases"]["load"].update(from_seconds=1e300)),
            self.fan("kind", summary=lambda s: s.update(cooling=[1, 2])),
            self.fan("source", summary=lambda s: s.update(power={"source": 7})),
            self.fan("fans", summary=lambda s: s.update(power={"fans": "none"})),
            self.fan("peak-at", summary=lambda s: s.update(power={"watts_peak_at_seconds": -5})),
            self.fan("beyond", summary=lambda s: s["cooling"].update(peak_c=7777777.5),
                     text=lambda t: t.replace("7777777.5", "1e400")),
        ]
        run = self.compare(fixture("heatsink"), *damaged)
        self.assertEqual(run.status, 0, run.stderr)
        said = [line.split(": ", 2)[2] for line in run.stderr.splitlines()]
        self.assertEqual(said, [
            "samples.csv is damaged at its line 4: seconds 1e+300 is outside the session's 11:00",
            "samples.csv is damaged at its line 4: seconds -1e+308 is outside the session's 11:00",
            "samples.csv is damaged at its line 4: arm_mhz 3e9 is no clock",
            "summary.json's samples -1 is no count of samples",
            "summary.json's samples 1e+308 is no count of samples",
            "summary.json's phases.load.from_seconds 1e+300 is outside the session's 11:00",
            "summary.json's cooling is a list, not an object",
            "summary.json's power.source is a number, not text",
            "summary.json's power.fans is text, not a list",
            "summary.json's power.watts_peak_at_seconds -5 is outside the session's 11:00",
            "summary.json's cooling.peak_c 1e400 is beyond the numbers a reader holds (-1.8e308 to 1.8e308)",
        ])
        self.assertEqual(len(run.stdout.splitlines()), 1 + 1 + 9 + 1, run.stdout)

    def test_compare_without_folders_is_said_in_its_own_words(self):
        run = self.run_program(boardsuite(), "compare", "--out", "comparison")
        self.assertEqual(run.status, 2, run.stderr)
        self.assertEqual(run.stderr.splitlines()[0], "boardsuite: compare needs the results folders of the sessions to "
                                                     "compare: boardsuite compare DIR...")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "comparison")))

    def test_outside_labels_reach_neither_the_terminal_nor_a_spreadsheet_live(self):
        red = self.fan("red", summary=lambda s: s.update(label="\x1b[31mred\nrow\tend"))
        formula = self.fan("formula", summary=lambda s: s.update(label='=HYPERLINK("http://example.invalid")'))
        wide = self.fan("wide", summary=lambda s: s.update(label="\u4e2d\u6587"))
        raw = self.fan(b"bad\xff\xfe", summary=lambda s: s.pop("label"))
        run = self.compare(red, formula, wide, raw)
        self.assertEqual(run.status, 0, run.stderr)
        self.assertNotIn("\x1b", run.stdout)
        rows = run.stdout.splitlines()
        self.assertEqual(len(rows), 1 + 4 + 9 + 1, rows)
        self.assertTrue(rows[1].startswith(" \\x1b[31mred\\nrow\\tend  "), rows[1])
        # The board column starts at one terminal column in every row (latin-1 read: one
        # character a byte, the ideographs' and U+FFFD's three bytes two and one columns).
        columns = {row.index("  Raspberry Pi") for row in rows[1:3]}
        columns |= {rows[3].index("  Raspberry Pi") - 2, rows[4].index("  Raspberry Pi") - 4}
        self.assertEqual(len(columns), 1, rows)
        with open(os.path.join(self.folder, "comparison", "compare.csv"), newline="", encoding="utf-8") as handle:
            labels = [row["label"] for row in csv.DictReader(handle)]
        self.assertEqual(labels, ["\x1b[31mred\nrow\tend", "'=HYPERLINK(\"http://example.invalid\")", "\u4e2d\u6587",
                                  "bad\ufffd\ufffd"])
        assert_renders(self, os.path.join(self.folder, "comparison", "compare.svg"))


class CompareLong(CompareTest):
    def test_a_million_samples_draw_at_a_size_any_viewer_opens(self):
        count = 1000000

        def longer(summary):
            summary.update(samples=count, seconds=float(count + 60))
            summary["phases"] = {"idle": {"from_seconds": 0.0, "to_seconds": 60.0},
                                 "load": {"from_seconds": 60.0, "to_seconds": float(count + 60)}}

        def rows(lines):
            lines[1:] = ["%d.0,%.1f,1400,%d,0x0,load,burnin,700,700,700,700" % (60 + i, 50 + i % 97 / 10,
                                                                                 1400 if i % 13 else 1200)
                         for i in range(count)]
        run = self.compare(self.fan("day", summary=longer, samples=rows))
        self.assertEqual(run.status, 0, run.stderr)
        svg = os.path.join(self.folder, "comparison", "compare.svg")
        self.assertLess(os.path.getsize(svg), 1 << 20)
        assert_renders(self, svg)
        # Eleven days: every tick and the axis's title in hours.
        with open(svg, encoding="utf-8") as handle:
            drawn = handle.read()
        self.assertIn(">time from the load\u2019s start (h:min:s)<", drawn)
        self.assertIn(">240:00:00<", drawn)


if __name__ == "__main__":
    main()
