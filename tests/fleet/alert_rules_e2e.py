"""The Prometheus alerts of deploy/prometheus/boardsuite-rules.yml on metrics that real
sessions wrote: four short sessions side by side on scripted Raspberry Pi 5 boards (one
that passes, one that fails, one whose supply sags with the under-voltage flag, one
killed mid-run), each write of each metrics file taken as the collector would serve it,
then promtool's own rule tests on those series, expecting each alert where it belongs and
no other."""
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "boardsuite"))
from boardsuite_e2e import wait_until  # noqa: E402
from power_e2e import PiBoard  # noqa: E402
from suite_e2e import main, options  # noqa: E402

MEMORY = ["memory", "--copies", "1", "--seconds", "1", "--status-every", "1s"]
STEADY = "0 50.0 1500 0x0 5.08000000 6.2\n"
# Capped from 3 s to 8 s, and failed for it; the input steady.
CAPPED = "0 50.0 1500 0x0 5.08000000\n3 66.0 1200 0x20002 5.08000000\n8 58.0 1500 0x20000 5.08000000\n"
# From 2 s on the input sags to 4.62 V with the under-voltage flag set now.
SAGGING = "0 50.0 1500 0x0 5.08000000\n2 56.0 1500 0x50005 4.62000000 9.4\n"
BOARDS = {"pi5-good": (STEADY, []), "pi5-capped": (CAPPED, ["--fail-on", "capped"]),
          "pi5-weak": (SAGGING, []), "pi5-killed": (STEADY, [])}
ALERTS = ("BoardsuiteSessionFailed", "BoardsuiteUnderVoltage", "BoardsuiteInputVoltsLow",
          "BoardsuiteSessionStalled", "BoardsuiteNoRecentSession")
WEEK = 7 * 24 * 3600
UNDER_VOLTAGE = ("boardsuite_throttled_seconds_total", 'flag="under-voltage"')
SAMPLE = re.compile(r"^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$")


def series_of(text, instance):
    """{series: value} of one metrics file, each series with the scrape's own labels."""
    found = {}
    for line in text.splitlines():
        if line.startswith("#") or not line:
            continue
        name, labels, value = SAMPLE.match(line).groups()
        own = 'instance="%s:9100",job="node"' % instance
        found["%s{%s}" % (name, labels + "," + own if labels else own)] = value
    return found


def values(scrapes, key):
    """promtool's notation for one series over the scrapes: runs as "vxN", a series gone
    from a scrape marked stale once (as Prometheus marks it), then missing."""
    words = []
    for index, scrape in enumerate(scrapes):
        word = scrape.get(key)
        if word is None:
            word = "stale" if index and key in scrapes[index - 1] else "_"
        if words and words[-1][0] == word:
            words[-1][1] += 1
        else:
            words.append([word, 1])
    return " ".join(word if count == 1 else ("_x%d" % count if word == "_" else "%sx%d" % (word, count - 1))
                    for word, count in words)


def input_series(timelines):
    """timelines: {instance: [text of each scrape]}."""
    listed = []
    for instance, texts in timelines.items():
        scrapes = [series_of(text, instance) for text in texts]
        keys = sorted({key for scrape in scrapes for key in scrape})
        listed += [{"series": key, "values": values(scrapes, key)} for key in keys]
    return listed


def duration(seconds):
    """As the alerts' humanizeDuration says it."""
    whole = int(seconds)
    days, hours, minutes = whole // 86400, whole // 3600 % 24, whole // 60 % 60
    if days:
        return "%dd %dh %dm %ds" % (days, hours, minutes, whole % 60)
    if hours:
        return "%dh %dm %ds" % (hours, minutes, whole % 60)
    if minutes:
        return "%dm %ds" % (minutes, whole % 60)
    return "%.4gs" % seconds


def moment(seconds):
    """As the alerts' humanizeTimestamp says it."""
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S +0000 UTC")


def firing(alert, board, value):
    """The alert as it should fire for the board, its words given the alert's value."""
    labels = {"instance": board + ":9100", "job": "node", "command": "memory", "label": board,
              "component": "boardsuite"}
    at = labels["instance"]
    if alert == "BoardsuiteSessionFailed":
        labels["severity"] = "critical"
        words = ("boardsuite memory on %s ended FAIL" % at,
                 'The last boardsuite session on %s ("%s", boardsuite memory) ended with the verdict FAIL. The '
                 "verdict's reasons are in the session's console output, summary.json and report.svg." % (at, board))
    elif alert == "BoardsuiteUnderVoltage":
        labels.update(severity="warning", flag="under-voltage")
        words = ("Under-voltage on %s during boardsuite memory" % at,
                 'The firmware of %s reported under-voltage for %s of the last boardsuite session ("%s", boardsuite '
                 "memory): the power supply or its cable gives the board too little. This holds whatever the "
                 "session's verdict." % (at, duration(value), board))
    elif alert == "BoardsuiteInputVoltsLow":
        labels["severity"] = "warning"
        words = ("5 V input of %s below 4.80 V" % at,
                 'The 5 V input of %s fell to %.2f V during boardsuite memory ("%s"), below the 4.80 V these alerts '
                 "accept: the power supply or its cable gives the board too little under load." % (at, value, board))
    elif alert == "BoardsuiteSessionStalled":
        labels["severity"] = "warning"
        words = ("boardsuite memory on %s stopped reporting mid-run" % at,
                 'The boardsuite session "%s" (boardsuite memory) on %s has not rewritten its metrics for 5 minutes '
                 "or more, though it had not ended: its last write was at %s on the board's clock. The session was "
                 "killed, the board hung or restarted, or the file could no longer be written (a full disk); the "
                 "session's console output says which." % (board, at, moment(value)))
    else:
        labels["severity"] = "info"
        words = ("No boardsuite session on %s for more than 7 days" % at,
                 'The last boardsuite session on %s ("%s", boardsuite memory) last wrote its metrics %s ago, more '
                 "than the 7 days these alerts allow between sessions." % (at, board, duration(value)))
    return {"exp_labels": labels, "exp_annotations": {"summary": words[0], "description": words[1]}}


def checks(seconds, expected):
    """promtool's checks at a moment: expected is {alert: [(board, value)...]}, an empty list
    for an alert that fires for no board."""
    return [{"eval_time": "%ds" % seconds, "alertname": alert,
             "exp_alerts": [firing(alert, board, value) for board, value in fired]}
            for alert, fired in expected.items()]


def number(text, name, labels=None):
    """The value of the metrics file's series of the name (and labels, as written), else None."""
    for line in text.splitlines():
        found = SAMPLE.match(line)
        if found and found.group(1) == name and found.group(2) == labels:
            return float(found.group(3))
    return None


class Writes:
    """Every write of each session's metrics file, read as it comes (each write is a
    whole new file renamed over the old)."""

    def __init__(self, paths):
        self.paths = paths
        self.seen = {name: [] for name in paths}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read_once(self):
        for name, path in self.paths.items():
            try:
                with open(path, encoding="utf-8") as handle:
                    text = handle.read()
            except FileNotFoundError:
                continue
            if not self.seen[name] or self.seen[name][-1] != text:
                self.seen[name].append(text)

    def read(self):
        while not self.stop.is_set():
            self.read_once()
            self.stop.wait(0.005)

    def finish(self):
        self.stop.set()
        self.thread.join(timeout=60)
        self.read_once()
        return self.seen


class AlertRules(PiBoard):
    pi = "pi5"

    def promtool(self, *args):
        tool = shutil.which("promtool")
        self.assertIsNotNone(tool, "no promtool: ./scripts/install-deps.sh test installs Debian's prometheus")
        return subprocess.run([tool] + list(args), cwd=self.folder, capture_output=True, text=True, timeout=600)

    def sessions(self):
        """Each board's writes, in order, and the ended sessions' exit status and console."""
        paths = {name: os.path.join(self.folder, name + ".prom") for name in BOARDS}
        writes = Writes(paths)
        started = {}
        try:
            for name, (profile, args) in BOARDS.items():
                started[name] = self.start_on(name, profile, *MEMORY, *args, "--label", name, "--prometheus",
                                              paths[name])
            # Killed once its heartbeat has moved a few times: its file still says running.
            killed = started["pi5-killed"]
            self.assertTrue(wait_until(lambda: len(writes.seen["pi5-killed"]) >= 4, timeout=240),
                            writes.seen["pi5-killed"])
            killed.send_signal(signal.SIGKILL)
            killed.communicate(timeout=60)
            ended = {}
            for name, session in started.items():
                if session is killed:
                    continue
                out, err = session.communicate(timeout=300)
                ended[name] = (session.returncode, out + err)
        finally:
            seen = writes.finish()
            for session in started.values():
                if session.poll() is None:
                    session.kill()
                    session.communicate()
        return seen, ended

    def test_alerts_fire_on_the_sessions_that_call_for_them(self):
        checked = self.promtool("check", "rules", options()["rules"])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        seen, ended = self.sessions()
        summaries = {name: self.summary_of(name) for name in ended}
        self.assertEqual((ended["pi5-good"][0], summaries["pi5-good"]["verdict"]), (0, "PASS"), ended["pi5-good"][1])
        self.assertEqual((ended["pi5-capped"][0], summaries["pi5-capped"]["verdict"]), (1, "FAIL"),
                         ended["pi5-capped"][1])
        # What the rules read: "running" in every write but an ended session's last.
        for name, texts in seen.items():
            verdicts = [number(text, "boardsuite_verdict", 'command="memory",label="%s"' % name) for text in texts]
            running = verdicts if name == "pi5-killed" else verdicts[:-1]
            self.assertEqual(set(running), {4}, (name, texts))
        # Scraped a minute apart, ten writes are a run longer than the stalled alert's
        # window and wait: a heartbeat that stood still there would have set it off.
        for name in ended:
            self.assertGreaterEqual(len(seen[name]), 10, (name, seen[name]))
        weak = seen["pi5-weak"]
        self.assertGreater(number(weak[-1], *UNDER_VOLTAGE), 0)
        self.assertIn(4.62, [number(text, "boardsuite_input_volts") for text in weak])

        groups = [self.board_group(name, texts, summaries.get(name)) for name, texts in seen.items()]
        self.run_tests("sessions", "1m", groups)
        # A week on: each board's last file, on a clock whose 0 is that file's last write,
        # scraped every hour (each check falls on a scrape).
        week_later = {name: [re.sub(r"^(boardsuite_last_run_timestamp_seconds) \S+$", r"\1 0", texts[-1],
                                    flags=re.M)] * (WEEK // 3600 + 2) for name, texts in seen.items()}
        old = [(name, WEEK + 3600) for name in seen]
        self.run_tests("week", "1h", [{
            "name": "a week later", "interval": "1h", "input_series": input_series(week_later),
            "alert_rule_test": checks(WEEK - 3600, {"BoardsuiteNoRecentSession": []})
            + checks(WEEK + 3600, {"BoardsuiteNoRecentSession": old})}])

    def board_group(self, name, texts, summary):
        """promtool's test of one board: each write seen by one scrape a minute apart, as a
        site scraping every minute sees a session writing every minute; then its last file
        stands, as the collector keeps serving it. Checked at moments of the run, its end
        and ten minutes on; an alert whose window is half past at a moment (it may or may
        not fire yet) is not checked there."""
        last = len(texts) - 1
        horizon = last + 10
        moments = {}

        def expect(minute, **fired):
            moments[minute] = {alert: [] for alert in ALERTS}
            for alert, value in fired.items():
                if value is None:
                    del moments[minute][alert]
                else:
                    moments[minute][alert] = [(name, value)]

        if name == "pi5-good":
            for minute in (0, last - 1, last, horizon):
                expect(minute)
        elif name == "pi5-capped":
            expect(last - 1)
            expect(last, BoardsuiteSessionFailed=2)
            expect(horizon, BoardsuiteSessionFailed=2)
        elif name == "pi5-weak":
            def under_voltage(minute):
                return number(texts[min(minute, last)], *UNDER_VOLTAGE)
            first = next(n for n in range(len(texts)) if under_voltage(n))
            # Its verdict is the session's own: under-voltage alone need not fail it.
            failed = {"BoardsuiteSessionFailed": 2} if summary["verdict"] == "FAIL" else {}
            if first > 0:
                expect(first - 1, BoardsuiteInputVoltsLow=None)
            expect(last - 1, BoardsuiteUnderVoltage=under_voltage(last - 1), BoardsuiteInputVoltsLow=4.62)
            expect(last, BoardsuiteUnderVoltage=under_voltage(last), BoardsuiteInputVoltsLow=4.62, **failed)
            expect(horizon, BoardsuiteUnderVoltage=under_voltage(last), **failed)
        else:
            expect(last)
            expect(last + 3)
            expect(horizon, BoardsuiteSessionStalled=number(texts[-1], "boardsuite_last_run_timestamp_seconds"))
        return {"name": name, "interval": "1m",
                "input_series": input_series({name: [texts[min(n, last)] for n in range(horizon + 1)]}),
                "alert_rule_test": [check for minute, expected in sorted(moments.items())
                                    for check in checks(minute * 60, expected)]}

    def run_tests(self, name, every, groups):
        # JSON is YAML: promtool reads it as it is.
        path = os.path.join(self.folder, name + ".test.yml")
        with open(path, "w", encoding="utf-8") as handle:
            json.dump({"rule_files": [options()["rules"]], "evaluation_interval": every, "tests": groups}, handle,
                      indent=1)
        tested = self.promtool("test", "rules", path)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)

if __name__ == "__main__":
    main()
