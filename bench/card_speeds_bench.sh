#!/usr/bin/env bash
# The card check's four class figures against fio's same jobs, in the same folder on a
# file of the same size, with the ratios: 4 MiB sequential write and read, 4 KiB random
# write and read at queue depth 1 (direct I/O, psync, random offsets that may repeat).
# Each round runs both, the one that went second in the round before going first; the
# median ratio of each figure is printed (above 1: the check measured more). Not a test:
# the figures depend on the machine and its disk.
#   bench/card_speeds_bench.sh [folder (default: a new one in /var/tmp)] [rounds 5]
#                              [file MiB 1024] [seconds per figure 5] [cpus 2]
# The check's 4 MiB buffer is in huge pages (a direct I/O pins a few pages, not 1024): fio's
# is too where the machine has free huge pages (echo 8 > /proc/sys/vm/nr_hugepages), else
# on fast storage its sequential figures run behind by the pinning alone, said.
# fio is Debian's package of that name: apt-get install fio.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v fio >/dev/null || { echo "card_speeds_bench: fio is missing (apt-get install fio)" >&2; exit 2; }
made=""
folder=${1:-}
if [ -z "$folder" ]; then
  folder=$(mktemp -d /var/tmp/card-speeds-bench-XXXXXX)
  made=$folder
fi
rounds=${2:-5}
mib=${3:-1024}
seconds=${4:-5}
cpus=${5:-2}
cmake --preset native >/dev/null
cmake --build --preset native --target cardcheck >/dev/null
program=$PWD/build/native/bin/cardcheck
results=$(mktemp -d)
trap 'rm -rf "$results" ${made:+"$made"}; rm -f "$folder/fio-speed-file"' EXIT

memory=()
huge_free=$(awk '/^HugePages_Free:/ {print $2}' /proc/meminfo)
if [ "${huge_free:-0}" -ge 4 ]; then
  memory=(--iomem=shmhuge)
  pages="fio's buffers in huge pages, as the check's"
else
  pages="fio's buffers in small pages, the check's in huge pages (no free huge pages: echo 8 > /proc/sys/vm/nr_hugepages)"
fi

ours() {  # round: the check's four figures (one run) as "figure=value" lines
  (cd "$results" && taskset -c "$cpus" "$program" --folder "$folder" --speed-only --speed-size "${mib}M" \
    --run-seconds "$seconds" --runs 1 >/dev/null)
  sed -n 's/^Speed: \(.*\) \([0-9.]*\) \(MB\/s\|IOPS\) (min.*/\1=\2/p' "$results/Cardlog.txt" >"$results/ours-$1"
  rm "$results/Cardlog.txt"
}

theirs() {  # round: fio's same four jobs, one after the other, on a file it lays out first
  taskset -c "$cpus" fio --output-format=json --filename="$folder/fio-speed-file" --size=$((mib << 20)) \
    --direct=1 --ioengine=psync --iodepth=1 --time_based --runtime="$seconds" --norandommap --randrepeat=0 "${memory[@]}" \
    --name="sequential write" --rw=write --bs=4M --stonewall \
    --name="sequential read" --rw=read --bs=4M --stonewall \
    --name="random write" --rw=randwrite --bs=4k --stonewall \
    --name="random read" --rw=randread --bs=4k --stonewall >"$results/fio-$1.json"
  rm -f "$folder/fio-speed-file"
  python3 - "$results/fio-$1.json" >"$results/theirs-$1" <<'PY'
import json, sys
for job in json.load(open(sys.argv[1]))["jobs"]:
    side = job["write"] if "write" in job["jobname"] else job["read"]
    value = side["bw_bytes"] / 1e6 if job["jobname"].startswith("sequential") else side["iops"]
    print("%s=%.2f" % (job["jobname"], value))
PY
}

echo "card speeds against fio: $folder, a file of $mib MiB, $seconds s a figure, $rounds rounds on cpus $cpus"
echo "$pages"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then ours "$round"; theirs "$round"; else theirs "$round"; ours "$round"; fi
done

python3 - "$results" "$rounds" <<'PY'
import statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
def read(name):
    with open("%s/%s" % (folder, name)) as handle:
        return dict(line.strip().split("=") for line in handle if "=" in line)
figures = ["sequential write", "sequential read", "random write", "random read"]
print("%-17s %5s %12s %12s %7s" % ("figure", "round", "check", "fio", "ratio"))
ratios = {figure: [] for figure in figures}
for n in range(1, rounds + 1):
    ours, theirs = read("ours-%d" % n), read("theirs-%d" % n)
    for figure in figures:
        unit = "MB/s" if figure.startswith("sequential") else "IOPS"
        a, b = float(ours[figure]), float(theirs[figure])
        ratios[figure].append(a / b if b else float("nan"))
        print("%-17s %5d %7.2f %4s %7.2f %4s %7.3f" % (figure, n, a, unit, b, unit, ratios[figure][-1]))
print("median ratios (the check / fio):")
for figure in figures:
    print("  %-17s %.3f (rounds %.3f to %.3f)" % (figure, statistics.median(ratios[figure]),
                                                  min(ratios[figure]), max(ratios[figure])))
PY
