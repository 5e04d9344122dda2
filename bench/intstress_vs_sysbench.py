#!/usr/bin/env python3
"""Speed of intstress against sysbench's memory test, both run here and now.

For each data area size (8 KBytes: level-1 cache, 256 KBytes, 64 MBytes: main memory)
intstress runs its twelve tests; the average MB/S of its Write/Read and Read groups is set
against sysbench memory with the same block size and one thread:
  Read group       against  sysbench --memory-oper=read
  Write/Read group against  one sysbench write and one sysbench read of the same bytes,
                            2 / (1/write + 1/read), since each iteration writes the
                            area and then reads it back.
sysbench reports MiB/s; it is converted to millions of bytes per second as intstress
counts. A ratio above 1 means intstress moves more bytes per second.

  bench/intstress_vs_sysbench.py [--program build/native/bin/intstress] [--seconds 2]
"""
import argparse
import os
import re
import subprocess
import tempfile

SIZES_KB = [8, 256, 65536]
MIB = 1.048576  # millions of bytes in a MiB


def intstress_speeds(program, kb, seconds):
    with tempfile.TemporaryDirectory(prefix="intstress-bench-") as folder:
        subprocess.run([program, "K", str(kb), "S", str(seconds)], cwd=folder, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "logInt0.txt"), encoding="latin-1") as handle:
            text = handle.read()
    write_read, read = text.split(" Write/Read\n", 1)[1].split(" Read\n", 1)
    line = re.compile(r"^ +\d+ +(\d+) MB/sec .*Result OK", re.M)
    speeds = [[float(m) for m in line.findall(part)] for part in (write_read, read)]
    if any(len(s) != 6 for s in speeds):
        raise SystemExit("intstress reported errors at %d KBytes:\n%s" % (kb, text))
    return [sum(s) / len(s) for s in speeds]


def sysbench_speed(kb, oper, seconds):
    out = subprocess.run(["sysbench", "memory", "--threads=1", "--memory-block-size=%dK" % kb,
                          "--memory-total-size=100T", "--memory-oper=" + oper,
                          "--time=%d" % seconds, "run"],
                         check=True, capture_output=True, text=True).stdout
    return float(re.search(r"\(([\d.]+) MiB/sec\)", out).group(1)) * MIB


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "native", "bin", "intstress"))
    parser.add_argument("--seconds", type=int, default=2, help="seconds per intstress test and per sysbench run")
    args = parser.parse_args()

    print("%-8s %-11s %12s %12s %7s" % ("size", "group", "intstress", "sysbench", "ratio"))
    for kb in SIZES_KB:
        write_read, read = intstress_speeds(args.program, kb, args.seconds)
        peer_read = sysbench_speed(kb, "read", args.seconds)
        peer_write = sysbench_speed(kb, "write", args.seconds)
        peer_write_read = 2 / (1 / peer_write + 1 / peer_read)
        size = "%dK" % kb if kb < 1024 else "%dM" % (kb // 1024)
        for group, ours, peer in (("Write/Read", write_read, peer_write_read), ("Read", read, peer_read)):
            print("%-8s %-11s %12.0f %12.0f %7.2f" % (size, group, ours, peer, ours / peer))
        print("%-8s %-11s %12s %12.0f   (sysbench write alone)" % ("", "", "", peer_write))
    print("speeds in millions of bytes per second")


if __name__ == "__main__":
    main()
