#!/usr/bin/env bash
# Seven boards on this machine, run by the Ansible playbook in deploy/ansible as a user runs
# it: each an overlay of a Debian 12 root (made once into build/board-roots by
# scripts/make-board-root.sh) with its own sshd in a network namespace of its own, reached as
# the user pi with sudo. board1 keeps cool, board2 runs hot, board3's firmware cannot be
# reached, board4 is i386, board5 has no sshd, board6's disk fills, board7 has no node
# exporter. Builds the native tree and its package, runs a one-minute burn-in on the fleet,
# prints the play's failures, its recap and the fleet table, and removes the boards.
#   scripts/fleet-demo.sh [FOLDER]   FOLDER keeps the reports (default a new one in /tmp)
# Run as root; scripts/install-deps.sh test installs Ansible, sshd and debootstrap.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "fleet-demo: the boards are namespaces and mounts: run it as root" >&2
  exit 1
fi
for tool in ansible-playbook ssh-keygen ip unshare /usr/sbin/sshd /usr/sbin/debootstrap; do
  command -v "$tool" >/dev/null || { echo "fleet-demo: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
./scripts/build.sh native >/dev/null
cpack --config build/native/CPackConfig.cmake -B build/native/package >/dev/null
deb=$(ls build/native/package/boardsuite_*_amd64.deb)
keep=()
[ $# -gt 0 ] && keep=(--keep "$1")
exec python3 tests/fleet/testbed.py --deb "$deb" --stand-in tests/boardsuite/fixtures/fake-vcgencmd \
  --playbook deploy/ansible/boardsuite.yml --roots build/board-roots "${keep[@]}"
