#!/usr/bin/env bash
# cardcheck's fill against its peers on the same folder in the same run, as root: its write
# and read of SIZE on a genuine card (ext4 on a loop device over a sparse file on this
# machine's disk) against fio's sequential write and read of the same size there (4 MiB
# blocks, direct I/O, one at a time), rounds alternating; the check's processor time per
# byte (bench card_block_bench) at the read speed found; and on the counterfeit FUSE card
# of the storage beds, f3write + f3read against cardcheck --fill-only: time and the real
# size each finds. Not a test: the figures depend on the machine.
# Usage: bench/card_fill_bench.sh [rounds [SIZE_MiB]]   (Debian packages fio and f3)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
size_mib=${2:-512}
if [[ $EUID -ne 0 ]]; then echo "card_fill_bench: needs root (loop devices, mounts)" >&2; exit 2; fi
for tool in fio f3write f3read mkfs.ext4 losetup; do
  command -v "$tool" >/dev/null || { echo "card_fill_bench: $tool is missing (apt-get install fio f3)" >&2; exit 2; }
done
# Mounts of its own, gone with it.
if [[ -z "${CARD_BENCH_UNSHARED:-}" ]]; then
  exec env CARD_BENCH_UNSHARED=1 unshare --mount --propagation private "$0" "$@"
fi
cmake --preset native >/dev/null
cmake --build --preset native --target cardcheck card_block_bench >/dev/null
root=$PWD
cardcheck=$root/build/native/bin/cardcheck
work=$(mktemp -d /var/tmp/card-fill-bench-XXXXXX)
fuse_pid=
cleanup() {
  cd /
  for point in "$work/fuse" "$work/card"; do mountpoint -q "$point" 2>/dev/null && umount -l "$point"; done
  [[ -n $fuse_pid ]] && wait "$fuse_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# MB/s (1e6 bytes) over a whole phase: its one step line.
speed_of() { sed -n "s/^$1: [0-9]* bytes, \([0-9.]*\) MB\/s$/\1/p" Cardlog.txt | tail -1; }
fio_mb_s() {  # fio's bandwidth in MB/s from its terse JSON
  python3 -c 'import json,sys; j=json.load(sys.stdin)["jobs"][0]; print("%.2f" % (j[sys.argv[1]]["bw_bytes"]/1e6))' "$1"
}
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "== Genuine card: ${size_mib} MiB on ext4, loop device over a sparse file on $(df --output=source /var/tmp | tail -1)"
truncate -s $(( (size_mib + 96) << 20 )) card.img
mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1,nodiscard card.img
mkdir card && mount -o loop card.img card
size=$(( size_mib << 20 ))
writes=() reads=() read_speeds=()
for round in $(seq "$rounds"); do
  rm -f Cardlog.txt
  "$cardcheck" --folder card --fill-only --fill-limit "$size" --file-size "$size" --step-size "$size" \
    --progress-seconds 3600 >/dev/null
  ours_w=$(speed_of "Fill write") ours_r=$(speed_of "Fill read")
  fio --name=w --filename=card/fio.dat --rw=write --bs=4M --size="$size" --direct=1 --ioengine=psync \
    --end_fsync=1 --output-format=json >fio-w.json
  fio --name=r --filename=card/fio.dat --rw=read --bs=4M --size="$size" --direct=1 --ioengine=psync \
    --output-format=json >fio-r.json
  rm -f card/fio.dat
  fio_w=$(fio_mb_s write <fio-w.json) fio_r=$(fio_mb_s read <fio-r.json)
  writes+=("$(ratio "$ours_w" "$fio_w")") reads+=("$(ratio "$ours_r" "$fio_r")") read_speeds+=("$ours_r")
  printf 'round %d: write %s MB/s, fio %s (ratio %s); read %s MB/s, fio %s (ratio %s)\n' "$round" \
    "$ours_w" "$fio_w" "${writes[-1]}" "$ours_r" "$fio_r" "${reads[-1]}"
done
echo "median ratio to fio: write $(median "${writes[@]}"), read $(median "${reads[@]}")"

check_gb_s=$("$root/build/native/bin/card_block_bench" | sed -n 's/^check \([0-9.]*\) GB\/s$/\1/p')
read_mb_s=$(median "${read_speeds[@]}")
printf "the check: %s GB/s of blocks on one core; at the read's %s MB/s it takes %.1f%% of one core\n" \
  "$check_gb_s" "$read_mb_s" "$(python3 -c "print(100 * $read_mb_s / 1000 / $check_gb_s)")"
umount card

pool_mib=$(( size_mib / 4 ))
echo "== Counterfeit FUSE card: reports ${size_mib} MiB, holds ${pool_mib} MiB"
mkdir fuse
/usr/bin/python3 "$root/tests/storage_bed/fuse_card.py" fuse --reports=$(( size_mib << 20 )) \
  --pool=$(( pool_mib << 20 )) 2>/dev/null &
fuse_pid=$!
for _ in $(seq 100); do mountpoint -q fuse && break; sleep 0.1; done
began=$(date +%s.%N)
f3write fuse >f3write.txt 2>&1 || true
f3read fuse >f3read.txt 2>&1 || true
f3_seconds=$(python3 -c "import time; print('%.2f' % (time.time() - $began))")
rm -f fuse/*.h2w
f3_ok=$(sed -n 's/^ *Data OK: *\([0-9.]* [KMGT]*B\).*/\1/p' f3read.txt)
rm -f Cardlog.txt
began=$(date +%s.%N)
"$cardcheck" --folder fuse --fill-only --margin 0 --progress-seconds 3600 >/dev/null || true
ours_seconds=$(python3 -c "import time; print('%.2f' % (time.time() - $began))")
ours_ok=$(sed -n 's/^Fill blocks: ok \([0-9]*\),.*/\1/p' Cardlog.txt)
ours_wraps=$(sed -n 's/^Fill wraps: \([0-9]*\) bytes$/\1/p' Cardlog.txt)
echo "f3write + f3read: ${f3_seconds} s, data OK ${f3_ok}"
printf 'cardcheck --fill-only: %s s, read back whole %d MiB, wraps at %d MiB (the pool: %d MiB)\n' \
  "$ours_seconds" $(( ours_ok * 4096 >> 20 )) $(( ${ours_wraps:-0} >> 20 )) "$pool_mib"
echo "time ratio cardcheck / f3: $(ratio "$ours_seconds" "$f3_seconds")"
umount fuse
