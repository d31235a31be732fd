#!/bin/sh
# Builds a Debian root file system with debootstrap once and keeps it (later runs find it done):
#   tests/glibc_floor/debian-root.sh ROOT RELEASE ARCH [PACKAGE,...]
# ARCH is the machine's own Debian architecture or another one: there the release's packages are
# unpacked only (debootstrap --foreign; its second stage would need the kernel to run the
# architecture's programs), the C headers and libraries (libc6-dev) among them. The packages come
# from MIRROR (default: the Debian mirror apt is configured with).
# Exits 77 with the reason on standard output where it cannot run (not root, no debootstrap, the
# mirror not serving the release), 1 when debootstrap fails.
set -eu
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 ROOT RELEASE ARCH [PACKAGE,...]" >&2; exit 2; }
rootfs=$1
release=$2
arch=$3
include=${4:-}
host_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
apt_mirror=$(grep -hsE '^(deb|URIs:)[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources | grep -oE 'https?://[^[:space:]]+/debian/?' | head -n 1 || true)
mirror=${MIRROR:-${apt_mirror:-http://deb.debian.org/debian}}

[ ! -e "$rootfs/.complete" ] || exit 0
cannot() {
  echo "$*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || cannot "it needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null 2>&1 || cannot "debootstrap is not installed"
options=--variant=minbase
if [ "$arch" != "$host_arch" ]; then
  options="$options --foreign --arch=$arch"
  include=${include:+$include,}libc6-dev
fi
[ -z "$include" ] || options="$options --include=$include"
wget -q --spider -T 20 -t 2 "$mirror/dists/$release/Release" ||
  cannot "$mirror does not serve $release, or cannot be reached"

rm -rf "$rootfs"
mkdir -p "$(dirname "$rootfs")"
log=$rootfs.debootstrap.log
echo "Building a $release $arch root file system in $rootfs (once; one to two minutes)"
# shellcheck disable=SC2086 # the options are words
if ! debootstrap $options "$release" "$rootfs" "$mirror" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "$0: debootstrap of $release ($arch) from $mirror failed; its log: $log" >&2
  exit 1
fi
if [ "$arch" != "$host_arch" ]; then
  # The first stage unpacks the essential packages alone: the C headers and libraries too.
  for package in libc6-dev linux-libc-dev; do
    dpkg-deb -x "$rootfs/var/cache/apt/archives/${package}_"*"_$arch.deb" "$rootfs"
  done
fi
touch "$rootfs/.complete"
