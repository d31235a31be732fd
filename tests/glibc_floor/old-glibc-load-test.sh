#!/bin/sh
# Shows the .NET package's libversion6.so loading (dlopen) and converting the bundled sample on
# an older Debian release, in a root file system that debootstrap builds once and keeps:
#   tests/glibc_floor/old-glibc-load-test.sh LIBRARY SOURCE_DIR WORK_DIR
# The release is RELEASE (default bullseye, glibc 2.31: the oldest the Debian mirror still
# serves), fetched from MIRROR (default: the Debian mirror apt is configured with). The test
# program is built there by the release's own compiler, against its glibc. Needs root
# (debootstrap, chroot); where it cannot run (not root, no debootstrap, the mirror not serving
# the release) it says SKIPPED and succeeds.
set -eu
[ $# -eq 3 ] || { echo "usage: $0 LIBRARY SOURCE_DIR WORK_DIR" >&2; exit 2; }
library=$1
source=$2
work=$3
release=${RELEASE:-bullseye}
apt_mirror=$(grep -hsE '^(deb|URIs:)[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources | grep -oE 'https?://[^[:space:]]+/debian/?' | head -n 1 || true)
mirror=${MIRROR:-${apt_mirror:-http://deb.debian.org/debian}}
rootfs=$work/$release

skip() {
  echo "SKIPPED: the old-glibc load test did not run: $*"
  exit 0
}

[ -f "$library" ] || { echo "$0: no library at $library" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || skip "it needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed"

if [ ! -e "$rootfs/.complete" ]; then
  wget -q --spider -T 20 -t 2 "$mirror/dists/$release/Release" ||
    skip "$mirror does not serve $release, or cannot be reached"
  rm -rf "$rootfs"
  mkdir -p "$work"
  log=$work/debootstrap-$release.log
  echo "Building a $release root file system in $rootfs (once; about two minutes)"
  if ! debootstrap --variant=minbase --include=gcc,libc6-dev "$release" "$rootfs" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "$0: debootstrap of $release from $mirror failed; its log: $log" >&2
    exit 1
  fi
  touch "$rootfs/.complete"
fi

# The library, the program's source and the sample, copied into the root file system.
test_dir=/tmp/v6-load-test
rm -rf "$rootfs$test_dir"
mkdir -p "$rootfs$test_dir"
cp "$library" "$rootfs$test_dir/libversion6.so"
cp "$source/tests/glibc_floor/load_test.c" "$source/samples/data/kunden_de.dat" \
  "$source/samples/data/kunden_de.expected.utf8" "$rootfs$test_dir/"
cp -r "$source/samples/V6" "$rootfs$test_dir/V6"

chroot "$rootfs" gcc -std=c11 -O2 -Wall -Wextra -Werror -o $test_dir/load_test $test_dir/load_test.c -ldl
chroot "$rootfs" $test_dir/load_test $test_dir/libversion6.so $test_dir/V6 de 850 \
  $test_dir/kunden_de.dat $test_dir/kunden_de.expected.utf8
rm -rf "$rootfs$test_dir"
