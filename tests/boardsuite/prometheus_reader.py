"""Reads a Prometheus textfile over and over, as the node exporter's collector would, until
the stop file appears; each read is parsed by Prometheus' own text-format parser.

Run with Debian's python (python3-prometheus-client): prints one JSON object, the reads.
"""
import json
import os
import sys
import time

from prometheus_client.parser import text_string_to_metric_families

LAST = "boardsuite_last_run_timestamp_seconds"


def strict_faults(text):
    """What the node exporter's stricter parser refuses and Python's takes: a family's HELP or
    TYPE twice, its series apart from it, a series twice."""
    faults, described, series, current = [], set(), set(), None
    for line in text.splitlines():
        if line.startswith("# "):
            kind, name = line.split(" ")[1:3]
            if (kind, name) in described:
                faults.append("%s twice: %s" % (kind, line))
            described.add((kind, name))
            current = name
            continue
        name = line.split("{")[0].split(" ")[0]
        if name != current:
            faults.append("a series apart from its family: %s" % line)
        key = line.rsplit(" ", 1)[0]
        if key in series:
            faults.append("a series twice: %s" % line)
        series.add(key)
    return faults


def main(path, stop):
    reads = 0
    seen = []  # each text that differs from the one before it
    failures = []
    previous = None
    while True:
        stopping = os.path.exists(stop)
        try:
            with open(path, encoding="utf-8") as handle:
                text = handle.read()
        except FileNotFoundError:
            text = None
        if text is not None:
            reads += 1
        if text is not None and text != previous:
            previous = text
            try:
                families = list(text_string_to_metric_families(text))
                names = sorted(sample.name for family in families for sample in family.samples)
                verdict = [sample.value for family in families for sample in family.samples
                           if sample.name == "boardsuite_verdict"]
                # A file cut at a line's end parses too: the last family says it is whole.
                if not text.endswith("\n") or LAST not in names:
                    raise ValueError("not whole")
                faults = strict_faults(text)
                if faults:
                    raise ValueError("; ".join(faults))
                seen.append({"names": names, "verdict": verdict,
                              "labels": [sample.labels for family in families for sample in family.samples],
                              "values": [[sample.name, sample.labels, sample.value]
                                         for family in families for sample in family.samples]})
            except Exception as error:  # noqa: BLE001 - any failure is the finding
                failures.append("%s: %r" % (error, text))
        if stopping:
            break
        time.sleep(0.002)
    json.dump({"reads": reads, "seen": seen, "failures": failures}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
