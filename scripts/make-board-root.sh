#!/usr/bin/env bash
# Makes a Debian 12 system for the fleet test's boards: a minimal root from the Debian
# archive that this machine's apt reaches, with sshd, sudo, Python for Ansible and the given
# packages, and a normal user `pi` who may use sudo without a password. Each board is an
# overlay of it, so it is made once per build folder; a complete ROOT with the same
# architecture and packages is left alone. debootstrap's output goes to ROOT.log.
#   scripts/make-board-root.sh ARCH ROOT [PACKAGE...]    ARCH: amd64 or i386
set -euo pipefail

arch=$1
root=$(realpath -m "$2")
shift 2
packages=(openssh-server sudo python3 python3-apt "$@")
stamp="bookworm $arch ${packages[*]}"
say() { echo "make-board-root: $*" >&2; }

mkdir -p "$(dirname "$root")"
# Two test runs of one build folder make the root one after the other.
exec 9>"$root.lock"
flock 9
if [ -f "$root/.complete" ] && [ "$(cat "$root/.complete")" = "$stamp" ]; then
  exit 0
fi
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null | awk '$2 == "bookworm" { print $1; exit }')
if [ -z "$mirror" ]; then
  say "no Debian 12 (bookworm) archive among apt's sources"
  exit 1
fi
log=$root.log
rm -rf "$root"
mkdir -p "$root"
include=$(IFS=,; echo "${packages[*]}")
if ! debootstrap --variant=minbase --arch="$arch" --include="$include" bookworm "$root" "$mirror" >"$log" 2>&1; then
  say "debootstrap of the $arch root failed; its last lines (all in $log):"
  tail -n 5 "$log" >&2
  exit 1
fi
chroot "$root" useradd --create-home --shell /bin/bash pi
# No password, yet not locked: sshd lets a locked account in by no means, a key included.
chroot "$root" usermod --password '*' pi
echo "pi ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/pi"
chmod 0440 "$root/etc/sudoers.d/pi"
# Each board gets host keys of its own; none may be shared through the lower layer.
rm -f "$root"/etc/ssh/ssh_host_*
rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*_Packages
echo "$stamp" >"$root/.complete"
