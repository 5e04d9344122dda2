#!/usr/bin/env bash
# Three boards on this machine, run by the Ansible playbook in deploy/ansible: each a network
# namespace with its own sshd and firmware stand-in, board2 hot, board3's sshd stopped
# before the play. Builds the native tree and its package, runs a one-minute burn-in on
# the fleet, prints the play's recap and the fleet table, and removes the namespaces.
#   scripts/fleet-demo.sh [FOLDER]   FOLDER keeps the reports (default a new one in /tmp)
# Run as root; scripts/install-deps.sh test installs Ansible and sshd.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "fleet-demo: the boards are network namespaces: run it as root" >&2
  exit 1
fi
for tool in ansible-playbook ssh-keygen ip /usr/sbin/sshd; do
  command -v "$tool" >/dev/null || { echo "fleet-demo: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
./scripts/build.sh native >/dev/null
cpack --config build/native/CPackConfig.cmake -B build/native/package >/dev/null
deb=$(ls build/native/package/boardsuite_*_amd64.deb)
keep=()
[ $# -gt 0 ] && keep=(--keep "$1")
exec python3 tests/fleet/testbed.py --deb "$deb" --stand-in tests/boardsuite/fixtures/fake-vcgencmd \
  --playbook deploy/ansible/boardsuite.yml "${keep[@]}"
