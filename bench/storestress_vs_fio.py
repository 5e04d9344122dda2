#!/usr/bin/env python3
"""Speed of storestress's write phase and main reading phase against fio, both run here
and now, on the same folder and the same amount of data.

storestress runs with M 2 P 41 R 128: four files of 41 x 128 blocks of 64 KB (328 MB
each, twice the default files, so that the write phase lasts a few seconds) and a main
reading phase of at least half a minute (its time is printed to 0.01 minute, 1% of that);
it is stopped once that phase has reported (its repeat read is not compared). fio does
the same I/O in the same folder: direct I/O in 64 KB blocks, psync at queue depth 1, four
files of 328 MB,
  write:    one file after the other (file_service_type=sequential), no preallocation;
  read-seq: the four files in turn (roundrobin), for the half minute storestress reads;
  read-own: the files written again, then storestress's own reading pattern replayed
            (read_iolog): as many passes as its last reading phase made, each opening
            the four files, then for every block number the four files in the order of
            the program's file-order table (which it lists with option O), closing them.
Every read thus starts right after a write, as storestress's does: a read that follows
another shares the device with no flushing and ran up to a quarter faster here.
storestress's figures are its own: the write phase's Total seconds and the last
" Read passes" line (its minutes have two decimals: about 1% of half a minute). The disk
may be virtual and noisy, so the two alternate for a number of rounds, each started by
the one that went second in the round before, and the median ratio is printed; above 1
means storestress moved more MB per second.

  bench/storestress_vs_fio.py [--program build/native/bin/storestress] [--directory DIR] [--rounds 6]
                              [--cpus 8-11]

--cpus runs both programs on those processors only (taskset), away from other loads.

fio is Debian's package of that name (no test needs it): apt-get install fio, or
scripts/install-deps.sh build fio
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FILES = 4
FILE_MB = 328
MIB = 1 << 20
PATTERNS = 41
REPEATS = 128
BLOCK = 65536
# M before P: P scales the two minutes to a half. O lists the file-order table in the
# results file, for the replay.
STORESTRESS_ARGS = ["M", "2", "P", str(PATTERNS), "R", str(REPEATS), "O"]
READ_SECONDS = 30


def text_of(name):
    with open(name, encoding="latin-1") as handle:
        return handle.read()


def storestress_speeds(pinned, program, folder):
    """Write and main-reading MB/s, passes read and file-order table of one run; MB of
    2^20 bytes, as it counts."""
    log = os.path.join(folder, "IOlog0.txt")
    process = subprocess.Popen(pinned + [program] + STORESTRESS_ARGS, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while process.poll() is None:
            if os.path.exists(log) and "Start Repeat Read" in text_of(log):
                break
            time.sleep(0.2)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        process.wait()
    text = text_of(log)
    total = re.search(r"Total +([\d.]+) seconds", text)
    passes = re.findall(r"Read passes +(\d+) x 4 Files x +([\d.]+) MB in +([\d.]+) minutes", text)
    if total is None or not passes or "Start Repeat Read" not in text:
        raise SystemExit("storestress did not finish its reading phase:\n" + text)
    count, mbytes, minutes = passes[-1]
    return (FILES * float(mbytes) / float(total.group(1)), int(count) * FILES * float(mbytes) / (float(minutes) * 60),
            int(count), file_orders(text))


def file_orders(text):
    """The file numbers of each pattern step, as the program lists them (" Sequences")."""
    listing = text[text.index(" Sequences"):]
    steps = re.findall(r"^ +(\d+)      ((?: +\d+){%d})$" % FILES, listing, re.M)[:PATTERNS]
    if len(steps) != PATTERNS:
        raise SystemExit("storestress did not list its file orders")
    return [[int(n) for n in order.split()] for _, order in steps]


def replay_log(name, folder, orders, passes):
    """An iolog of the program's main reading phase on fio's files."""
    files = [os.path.join(folder, "fio.%d" % n) for n in range(FILES)]
    with open(name, "w") as log:
        log.write("fio version 2 iolog\n")
        log.writelines("%s add\n" % f for f in files)
        for _ in range(passes):
            log.writelines("%s open\n" % f for f in files)
            for r in range(REPEATS):
                for k in range(PATTERNS):
                    offset = (r * PATTERNS + k) * BLOCK
                    log.writelines("%s read %d %d\n" % (files[n], offset, BLOCK) for n in orders[k])
            log.writelines("%s close\n" % f for f in files)


def fio(pinned, folder, rw, extra):
    command = pinned + ["fio", "--name=bench", "--directory=" + folder, "--filename_format=fio.$filenum",
               "--nrfiles=%d" % FILES, "--filesize=%dM" % FILE_MB, "--size=%dM" % (FILES * FILE_MB),
               "--rw=" + rw, "--bs=64k", "--direct=1", "--ioengine=psync", "--iodepth=1",
               "--fallocate=none", "--output-format=json"] + extra
    return fio_speed(command, rw)


def fio_replay(pinned, log):
    command = pinned + ["fio", "--name=replay", "--read_iolog=" + log, "--bs=64k", "--direct=1",
                        "--ioengine=psync", "--iodepth=1", "--output-format=json"]
    return fio_speed(command, "read")


def fio_speed(command, rw):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    job = json.loads(out[out.index("{"):])["jobs"][0]
    return job["write" if rw == "write" else "read"]["bw_bytes"] / MIB


def empty(folder):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "native", "bin", "storestress"))
    parser.add_argument("--directory", default=os.getcwd(), help="folder on the device to measure (default: here)")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--cpus", help="processors for both programs, as taskset -c takes them")
    args = parser.parse_args()
    if shutil.which("fio") is None:
        sys.exit("fio is not installed: scripts/install-deps.sh build fio")

    program = os.path.abspath(args.program)
    pinned = ["taskset", "-c", args.cpus] if args.cpus else []
    rows = []
    phases = ("write", "read-seq", "read-own")
    with tempfile.TemporaryDirectory(prefix="storestress-bench-", dir=args.directory) as folder, \
            tempfile.TemporaryDirectory(prefix="storestress-bench-log-") as logs:
        log = os.path.join(logs, "replay.iolog")
        print("%-6s %-8s %12s %12s %7s" % ("round", "phase", "storestress", "fio", "ratio"))
        for round_number in range(1, args.rounds + 1):
            # Who goes first changes every round, so that a drift of the device's speed
            # (the host's caches, the other guests) favours neither.
            for ours_turn in ((True, False) if round_number % 2 else (False, True)):
                if ours_turn:
                    ours_write, ours_read, passes, orders = storestress_speeds(pinned, program, folder)
                    # Round 1 starts with storestress, so the replay always has its last passes.
                    replay_log(log, folder, orders, passes)
                else:
                    # The read runs about as long as storestress's, at least its half minute.
                    peer_write = fio(pinned, folder, "write", ["--file_service_type=sequential", "--create_on_open=1"])
                    peer_seq = fio(pinned, folder, "read", ["--file_service_type=roundrobin", "--time_based",
                                                            "--runtime=%d" % READ_SECONDS])
                    # Fresh files for the replay too: a read that starts right after the
                    # write shares the device with its flushing, as storestress's does.
                    empty(folder)
                    fio(pinned, folder, "write", ["--file_service_type=sequential", "--create_on_open=1"])
                    peer_own = fio_replay(pinned, log)
                empty(folder)
            ours_of = {"write": ours_write, "read-seq": ours_read, "read-own": ours_read}
            peer_of = {"write": peer_write, "read-seq": peer_seq, "read-own": peer_own}
            for phase in phases:
                ours, peer = ours_of[phase], peer_of[phase]
                rows.append((phase, ours / peer))
                print("%-6d %-8s %12.1f %12.1f %7.2f" % (round_number, phase, ours, peer, ours / peer), flush=True)
    for phase in phases:
        ratios = [r for p, r in rows if p == phase]
        print("median %-8s ratio %.2f (rounds %.2f to %.2f)" % (phase, statistics.median(ratios), min(ratios),
                                                                max(ratios)))
    print("speeds in MB/s of 1048576 bytes; read-seq and read-own compare the same storestress reading phase")


if __name__ == "__main__":
    main()
