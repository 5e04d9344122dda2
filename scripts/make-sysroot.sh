#!/usr/bin/env bash
# Makes the root that a cross build links its graphics test and its unit tests in and that
# qemu runs the target's programs in: Debian's EGL, OpenGL ES 1.1, X11, Mesa and GoogleTest
# for the target, with every library they need down to the C library, unpacked into a
# folder of the build.
# Nothing is installed into this system: the packages come from its package lists (the
# target's architecture added to dpkg, see scripts/install-deps.sh test), resolved as for an
# empty system of the target.
#   scripts/make-sysroot.sh ARCH ROOT      ARCH: armhf or arm64
# A complete ROOT is left alone, so a second run does nothing; the downloaded packages stay
# in the folder beside ROOT (debs/), so that a ROOT made again needs no network. The
# package manager's output goes to ROOT.log. ROOT/var/lib/dpkg tells dpkg-shlibdeps which
# package holds each file, with the packages' own symbols files.
set -euo pipefail

arch=$1
root=$(realpath -m "$2")
packages=(libegl-dev libgles-dev libx11-dev libegl-mesa0 libgl1-mesa-dri libgtest-dev)
stamp="$arch ${packages[*]}"
if [ -f "$root/.complete" ] && [ "$(cat "$root/.complete")" = "$stamp" ]; then
  # A root copied or moved from elsewhere (cp -al of another checkout's build/sysroots):
  # its file lists name the files where they were made, and dpkg-shlibdeps, asking which
  # package holds a library, must find them where they are now. The lists' first line is
  # the root itself.
  lists=("$root"/var/lib/dpkg/info/*.list)
  made=$(head -n 1 "${lists[0]}")
  if [ "$made" != "$root" ]; then
    for list in "${lists[@]}"; do
      sed "s|^$made|$root|" "$list" >"$list.new" && mv "$list.new" "$list"
    done
  fi
  exit 0
fi

say() { echo "make-sysroot: $*" >&2; }
parent=$(dirname "$root")
debs=$parent/debs
log=$root.log
mkdir -p "$debs/partial"
: >"$log"

apt_options=(
  -o Dir::State::status=/dev/null -o Dir::Cache::archives="$debs"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o Debug::NoLocking=1
  -o APT::Install-Recommends=false -o APT::Sandbox::User="$(id -un)"
)
targets=("${packages[@]/%/:$arch}")
# What an empty system of the target would install, package and version.
if ! apt-get install -s -qq "${apt_options[@]}" "${targets[@]}" >"$root.plan" 2>>"$log"; then
  say "cannot resolve the $arch packages (see $log); scripts/install-deps.sh test adds the architecture"
  exit 1
fi
mapfile -t files < <(sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) [^[]*\[\([a-z0-9]*\)\]).*$/\1 \2 \3/p' "$root.plan" |
                     while read -r name version package_arch; do
                       echo "$debs/${name%%:*}_${version/:/%3a}_${package_arch}.deb"
                     done)
rm -f "$root.plan"
if [ ${#files[@]} -eq 0 ]; then
  say "no $arch packages to fetch (see $log)"
  exit 1
fi
if ! apt-get install --download-only -y -qq "${apt_options[@]}" "${targets[@]}" >>"$log" 2>&1; then
  say "cannot download the $arch packages (see $log)"
  exit 1
fi

# The programs are linked against the cross toolchain's C library and run on this one.
cross_libc=$(dpkg-query -W -f '${Version}' "libc6-$arch-cross" 2>/dev/null || true)
for file in "${files[@]}"; do
  [ -f "$file" ] || { say "missing $file after the download (see $log)"; exit 1; }
  if [[ $(basename "$file") == libc6_* ]] && [ -n "$cross_libc" ]; then
    libc=$(dpkg-deb -f "$file" Version)
    if dpkg --compare-versions "${libc%-*}" lt "${cross_libc%-*}"; then
      say "the target's C library $libc is older than the cross toolchain's $cross_libc"
      exit 1
    fi
  fi
done

rm -rf "$root" "$root.new"
db=$root.new/var/lib/dpkg
mkdir -p "$db/info" "$db/updates"
printf '%s\n' "$(dpkg --print-architecture)" "$arch" >"$db/arch"
echo 1 >"$db/info/format"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
for file in "${files[@]}"; do
  name=$(dpkg-deb -f "$file" Package)
  multiarch=$(dpkg-deb -f "$file" Multi-Arch)
  [ "$multiarch" = same ] && name=$name:$(dpkg-deb -f "$file" Architecture)
  # The files' paths as they are in the root, for dpkg-query --search.
  dpkg-deb -X "$file" "$root.new" | sed "s|^\./|$root/|; s|/$||; s|^\.$|/|" >"$db/info/$name.list"
  rm -rf "$control"/*
  dpkg-deb -e "$file" "$control"
  for part in symbols shlibs; do
    [ -f "$control/$part" ] && cp "$control/$part" "$db/info/$name.$part"
  done
  { dpkg-deb -f "$file" | sed '1a Status: install ok installed'; echo; } >>"$db/status"
done
# Absolute links would point into this system from the root: made relative to their folder.
find "$root.new" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root.new$target")" "$link"
done
mv "$root.new" "$root"
echo "$stamp" >"$root/.complete"
