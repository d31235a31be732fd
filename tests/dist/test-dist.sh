#!/bin/sh
# Tests the release in DIST_DIR (make dist) as its users meet it:
#   tests/dist/test-dist.sh SOURCE_DIR DIST_DIR WORK_DIR
# PYTHON is the CPython 3.11 that makes the virtual environment (default: python3).
# - the amd64 .deb installed with apt-get into fresh copies of Debian bullseye (glibc 2.31) and
#   bookworm root file systems, converting the sample, then removed with dpkg -r leaving no file
#   behind;
# - the arm64 .deb unpacked into a bullseye arm64 root, its dependencies held against that
#   release's packages, and the command converting the sample under qemu-aarch64;
# - each tarball's command converting the sample in the bullseye root of its architecture;
# - lintian on both .debs, with no error;
# - the Python wheel installed with pip --no-index into a plain virtual environment whose PATH
#   has no compiler nor cmake, converting the sample.
# The root file systems are built once into WORK_DIR/roots (tests/glibc_floor/debian-root.sh) and
# copied afresh for each installation. Needs root and the Debian mirror: where either is missing
# it fails and says why, as a release must not pass untested.
set -eu
[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR DIST_DIR WORK_DIR" >&2; exit 2; }
source=$(cd "$1" && pwd)
dist=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
version=$(head -n 1 "$source/VERSION")
expected=$source/samples/data/kunden_de.expected.utf8

fail() {
  echo "test-dist: FAILED: $*" >&2
  exit 1
}
artifact() {
  [ -f "$dist/$1" ] || fail "$dist/$1 is missing (make dist)"
  echo "$dist/$1"
}
deb_amd64=$(artifact "v6conv_${version}_amd64.deb")
deb_arm64=$(artifact "v6conv_${version}_arm64.deb")
tarball_x86_64=$(artifact "v6conv-$version-linux-x86_64.tar.gz")
tarball_aarch64=$(artifact "v6conv-$version-linux-aarch64.tar.gz")
wheel=$(artifact "version6-$version-cp311-cp311-linux_x86_64.whl")
# The zip and the NuGet package were tested as make dist built them (cross-windows-cli's tests of
# the command, package-dotnet's consumer): here they must be there and match their sums.
artifact "v6conv-$version-windows-x64.zip" >/dev/null
artifact "Velmo.Version6.$version.nupkg" >/dev/null
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "the files in $dist do not match SHA256SUMS"

root_of() {  # RELEASE ARCH: the kept root file system, built where missing
  status=0
  reason=$("$source/tests/glibc_floor/debian-root.sh" "$work/roots/$1-$2" "$1" "$2") || status=$?
  [ $status -ne 77 ] || fail "no $1 $2 root file system: $reason"
  [ $status -eq 0 ] || exit $status
  echo "$work/roots/$1-$2"
}
# Every path in a root file system but the package manager's own records and /tmp.
listing() {
  (cd "$1" && find . \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./var/lib/dpkg -o -path ./var/lib/apt \
    -o -path ./var/cache -o -path ./var/log \) -prune -o -print | LC_ALL=C sort)
}
# Copies the sample into ROOT/tmp/sample.
put_sample() {
  mkdir -p "$1/tmp/sample"
  cp -r "$source/samples/V6" "$source/samples/data/kunden_de.dat" "$1/tmp/sample/"
}
# Compares standard input, a conversion of the sample, with the expected text.
converted() {
  cmp -s - "$expected" || fail "$1 did not convert the sample to $expected"
  echo "ok: $1 converted the sample"
}
sample_arguments() {  # FOLDER
  echo "--v6 $1/V6 --lang de --codepage 850 $1/kunden_de.dat"
}

# The .deb through apt on each amd64 release, and away again.
for release in bullseye bookworm; do
  pristine=$(root_of $release amd64)
  root=$work/scratch-$release
  rm -rf "$root"
  cp -a "$pristine" "$root"
  before=$(listing "$root")
  cp "$deb_amd64" "$root/tmp/"
  put_sample "$root"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb_amd64")" \
    >"$work/apt-$release.log" 2>&1 || { cat "$work/apt-$release.log" >&2; fail "apt-get install on $release"; }
  # shellcheck disable=SC2046 # the arguments are words
  chroot "$root" v6conv $(sample_arguments /tmp/sample) | converted "the .deb's v6conv on $release"
  if [ -f "$source/docs/v6conv.1" ]; then
    chroot "$root" dpkg -L v6conv | grep -qx /usr/share/man/man1/v6conv.1.gz || fail "the .deb has no man page"
  fi
  chroot "$root" dpkg -r v6conv >"$work/dpkg-r-$release.log" 2>&1 || fail "dpkg -r v6conv on $release"
  [ "$(listing "$root")" = "$before" ] || {
    listing "$root" | diff -u - /dev/fd/3 3<<LISTING >&2 || true
$before
LISTING
    fail "dpkg -r v6conv left files on $release (above, + the files left)"
  }
  echo "ok: the .deb installed with apt-get and removed with dpkg -r on $release, no file left"
  if [ $release = bullseye ]; then
    tar -xzf "$tarball_x86_64" -C "$root/tmp"
    # shellcheck disable=SC2046
    chroot "$root" "/tmp/v6conv-$version-linux-x86_64/v6conv" $(sample_arguments /tmp/sample) |
      converted "the x86_64 tarball's v6conv on $release"
  fi
  rm -rf "$root"
done

# arm64: the release's libraries are there unpacked (no package manager runs without an arm64
# kernel), so the package's dependencies are held against the versions of its package cache.
root=$(root_of bullseye arm64)
for dependency in $(dpkg-deb -f "$deb_arm64" Depends | sed 's/ //g; s/,/ /g'); do
  name=${dependency%%(*}
  need=$(echo "$dependency" | sed -n 's/.*(>=\(.*\))/\1/p')
  cached=$(ls "$root/var/cache/apt/archives/${name}_"*_arm64.deb 2>/dev/null) ||
    fail "the arm64 .deb depends on $name, which bullseye's base system lacks"
  have=$(dpkg-deb -f "$cached" Version)
  [ -z "$need" ] || dpkg --compare-versions "$have" ge "$need" ||
    fail "the arm64 .deb needs $name $need, bullseye has $have"
done
echo "ok: the arm64 .deb's dependencies ($(dpkg-deb -f "$deb_arm64" Depends)) are met by bullseye"
test_dir=$root/tmp/v6-dist-test
rm -rf "$test_dir"
mkdir -p "$test_dir"
put_sample "$test_dir"
mv "$test_dir/tmp/sample" "$test_dir/sample"
dpkg-deb -x "$deb_arm64" "$test_dir/deb"
tar -xzf "$tarball_aarch64" -C "$test_dir"
# qemu-aarch64 -L finds the loader and libraries in the root, but not every file name a system
# call takes: the command and its files are given full names.
for command in "$test_dir/deb/usr/bin/v6conv" "$test_dir/v6conv-$version-linux-aarch64/v6conv"; do
  # shellcheck disable=SC2046
  qemu-aarch64 -L "$root" "$command" $(sample_arguments "$test_dir/sample") |
    converted "${command#"$test_dir"/} under qemu-aarch64 on bullseye"
done
rm -rf "$test_dir"

for deb in "$deb_amd64" "$deb_arm64"; do
  lintian --allow-root --fail-on error "$deb" || fail "lintian found errors in $deb"
  echo "ok: lintian found no error in $(basename "$deb")"
done

# The wheel: a plain virtual environment (no system packages), a PATH with nothing else.
venv=$work/venv
rm -rf "$venv"
"${PYTHON:-python3}" -m venv "$venv"
in_venv() {
  (cd "$work" && env -i HOME="$work" PATH="$venv/bin" "$@")
}
in_venv python -m pip install -q --no-index "$wheel" || fail "pip install --no-index $wheel"
in_venv python - "$source/samples" "$expected" <<'PYTHON' || fail "the wheel did not convert the sample"
import shutil, sys
for tool in ("g++", "gcc", "c++", "cc", "cmake"):
    assert shutil.which(tool) is None, f"{tool} is on PATH"
import version6
samples, expected = sys.argv[1:]
converter = version6.Converter(samples + "/V6", "de", 850)
with open(samples + "/data/kunden_de.dat", "rb") as data, open(expected, encoding="utf-8", newline="") as text:
    assert converter.decode(data.read()) == text.read(), "the conversion differs"
PYTHON
echo "ok: the wheel installed with pip --no-index into a plain virtual environment without a compiler and converted the sample"
rm -rf "$venv"
echo "test-dist: every artifact passed"
