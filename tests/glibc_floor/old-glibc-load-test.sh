#!/bin/sh
# Shows the .NET package's libversion6.so loading (dlopen) and converting the bundled sample on
# an older Debian release, in a root file system that debootstrap builds once and keeps:
#   tests/glibc_floor/old-glibc-load-test.sh LIBRARY SOURCE_DIR WORK_DIR [ARCH]
# ARCH is a Debian architecture: the machine's own (the default) or arm64. The release is RELEASE
# (default bullseye, glibc 2.31: the oldest the Debian mirror still serves), fetched from MIRROR
# (default: the Debian mirror apt is configured with).
# On the machine's own architecture the test program is built by the release's own compiler and
# run in a chroot. For arm64 the release's libraries are unpacked only (debootstrap --foreign;
# its second stage would need the kernel to run arm64 programs), the program is built by the
# cross compiler against the release's glibc and run under qemu-aarch64 with the release's
# dynamic loader and libraries.
# Needs root (debootstrap, chroot); where it cannot run (not root, no debootstrap, the mirror not
# serving the release) it says SKIPPED and succeeds.
set -eu
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 LIBRARY SOURCE_DIR WORK_DIR [ARCH]" >&2; exit 2; }
library=$1
source=$2
work=$3
host_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
arch=${4:-$host_arch}
release=${RELEASE:-bullseye}
rootfs=$work/$release-$arch

skip() {
  echo "SKIPPED: the old-glibc load test ($release, $arch) did not run: $*"
  exit 0
}

[ -f "$library" ] || { echo "$0: no library at $library" >&2; exit 2; }
if [ "$arch" = "$host_arch" ]; then
  packages=gcc,libc6-dev
elif [ "$arch" = arm64 ]; then
  triplet=aarch64-linux-gnu
  packages=
  command -v $triplet-gcc >/dev/null 2>&1 && command -v qemu-aarch64 >/dev/null 2>&1 ||
    skip "it needs $triplet-gcc and qemu-aarch64 (make platforms-packages)"
else
  echo "$0: architecture $arch is neither the machine's ($host_arch) nor arm64" >&2
  exit 2
fi

status=0
reason=$("$source/tests/glibc_floor/debian-root.sh" "$rootfs" "$release" "$arch" $packages) || status=$?
[ $status -ne 77 ] || skip "$reason"
[ $status -eq 0 ] || exit $status
[ -z "$reason" ] || echo "$reason"

# The library, the program's source and the sample, copied into the root file system.
test_dir=/tmp/v6-load-test
rm -rf "$rootfs$test_dir"
mkdir -p "$rootfs$test_dir"
cp "$library" "$rootfs$test_dir/libversion6.so"
cp "$source/tests/glibc_floor/load_test.c" "$source/samples/data/kunden_de.dat" \
  "$source/samples/data/kunden_de.expected.utf8" "$rootfs$test_dir/"
cp -r "$source/samples/V6" "$rootfs$test_dir/V6"
# Runs the command given after FOLDER with the names of those copies in FOLDER.
run_on_copies() {
  folder=$1
  shift
  "$@" "$folder/libversion6.so" "$folder/V6" de 850 "$folder/kunden_de.dat" "$folder/kunden_de.expected.utf8"
}
warnings="-std=c11 -O2 -Wall -Wextra -Werror"

if [ "$arch" = "$host_arch" ]; then
  # shellcheck disable=SC2086 # the options are words
  chroot "$rootfs" gcc $warnings -o $test_dir/load_test $test_dir/load_test.c -ldl
  run_on_copies $test_dir chroot "$rootfs" $test_dir/load_test
else
  # The release's headers, start files and libraries before the cross compiler's own.
  # shellcheck disable=SC2086
  $triplet-gcc --sysroot="$rootfs" -B"$rootfs/usr/lib/$triplet/" -isystem "$rootfs/usr/include/$triplet" \
    -isystem "$rootfs/usr/include" -L"$rootfs/usr/lib/$triplet" -L"$rootfs/lib/$triplet" $warnings \
    -o "$rootfs$test_dir/load_test" "$rootfs$test_dir/load_test.c" -l:libdl.so.2
  # qemu-aarch64 -L looks up the loader's and the libraries' file names in the root file system
  # first, but not those of every system call (statx): the program is given full names.
  run_on_copies "$rootfs$test_dir" qemu-aarch64 -L "$rootfs" "$rootfs$test_dir/load_test"
fi
rm -rf "$rootfs$test_dir"
