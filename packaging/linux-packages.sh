#!/bin/sh
# Builds the Linux release of one architecture from a source tree, into OUT_DIR:
#   v6conv_<version>_<arch>.deb               the command, its man page, the static library, its
#                                             headers, CMake package and pkg-config file
#   v6conv-<version>-linux-<machine>.tar.gz   the command, its man page, README and licence
#   packaging/linux-packages.sh SOURCE_DIR BUILD_DIR ARCH OUT_DIR [LIBC_ROOT]
# ARCH is amd64 (the build machine's) or arm64 (the cross compiler). The command is linked to
# run on glibc 2.28 and later with the C++ runtime inside (VERSION6_PORTABLE_CLI), which is
# checked. The package's dependencies are computed by dpkg-shlibdeps: for amd64 from the
# machine's libc6 and libgcc-s1, for arm64 from those of a Debian root file system of that
# architecture, LIBC_ROOT (tests/glibc_floor/debian-root.sh builds one), whose package cache holds
# them. Both files are reproducible: their times are SOURCE_DATE_EPOCH (by default the time of
# the source tree's last commit), their owners root, the build paths mapped away.
# DEB_MAINTAINER names the package's maintainer.
set -eu
[ $# -eq 4 ] || [ $# -eq 5 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR ARCH OUT_DIR [LIBC_ROOT]" >&2; exit 2; }
source=$(cd "$1" && pwd)
mkdir -p "$2" "$4"
build=$(cd "$2" && pwd)
arch=$3
out=$(cd "$4" && pwd)
libc_root=${5:-}
maintainer=${DEB_MAINTAINER:-Velmo <packages@velmo.invalid>}
version=$(head -n 1 "$source/VERSION")
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

case $arch in
  amd64) triplet=x86_64-linux-gnu machine=x86_64 tools= toolchain= ;;
  arm64)
    triplet=aarch64-linux-gnu machine=aarch64 tools=aarch64-linux-gnu-
    toolchain=-DCMAKE_TOOLCHAIN_FILE=$source/cmake/toolchains/aarch64-linux-gnu.cmake
    [ -n "$libc_root" ] && [ -d "$libc_root/var/cache/apt/archives" ] || {
      echo "$0: arm64 needs LIBC_ROOT, an arm64 Debian root file system with its package cache" >&2
      exit 2
    }
    ;;
  *) echo "$0: ARCH is amd64 or arm64, not $arch" >&2; exit 2 ;;
esac

# The command and the library, with no build path left in them.
cmake -S "$source" -B "$build/cmake" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVERSION6_PORTABLE_CLI=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib/$triplet $toolchain \
  "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$source=. -ffile-prefix-map=$build=build" >/dev/null
cmake --build "$build/cmake" -j "${JOBS:-3}" --target v6conv version6
cmake -DREADELF=${tools}readelf -DLIBRARY="$build/cmake/cli/v6conv" -DGLIBC_FLOOR=2.28 \
  -P "$source/tests/glibc_floor/CheckSymbolVersions.cmake"

# The package's files: what the build installs, stripped as Debian strips them, the man pages
# compressed, the copyright and the changelog in the documentation folder; every file owned by
# root with the modes Debian gives (0755 programs and folders, 0644 the rest).
# The package is staged as dpkg-shlibdeps expects: in debian/v6conv of a source tree, whose
# debian/control may be empty.
package_tree=$build/package
stage=$package_tree/debian/v6conv
rm -rf "$package_tree"
mkdir -p "$stage"
: >"$package_tree/debian/control"
DESTDIR=$stage cmake --install "$build/cmake" >/dev/null
${tools}strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/v6conv"
${tools}strip --remove-section=.comment --remove-section=.note --strip-debug --enable-deterministic-archives \
  "$stage/usr/lib/$triplet/libversion6.a"
find "$stage/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} + 2>/dev/null || true
doc=$stage/usr/share/doc/v6conv
mkdir -p "$doc"
cp "$source/LICENSE.txt" "$doc/copyright"
date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
printf 'v6conv (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$date" | gzip -9n >"$doc/changelog.gz"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/v6conv"

# The control file, the dependencies computed from the symbols the command takes from each
# library.
if [ "$arch" = amd64 ]; then
  depends=$(cd "$package_tree" && dpkg-shlibdeps -O --warnings=1 debian/v6conv/usr/bin/v6conv)
else
  # The architecture's libraries and their symbols files, laid out as the build trees of the
  # packages that hold them, where dpkg-shlibdeps looks first.
  for package in libc6 libgcc-s1; do
    deb=$(ls "$libc_root/var/cache/apt/archives/${package}_"*"_$arch.deb")
    dpkg-deb -x "$deb" "$package_tree/debian/$package"
    dpkg-deb -e "$deb" "$package_tree/debian/$package/DEBIAN"
  done
  depends=$(cd "$package_tree" && CC=${tools}gcc dpkg-architecture -a"$arch" -c \
    dpkg-shlibdeps -O --warnings=1 -Sdebian/libc6 -Sdebian/libgcc-s1 debian/v6conv/usr/bin/v6conv)
fi
depends=${depends#shlibs:Depends=}
mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: v6conv
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -k -s --apparent-size --exclude=DEBIAN "$stage" | cut -f 1)
Depends: $depends
Section: utils
Priority: optional
Description: converts text of the legacy Version 6 system to Unicode
 Version 6 keeps text as single bytes in a Windows code page, corrected per
 language by a mapping file of the installation. The v6conv command converts
 such files, pipes and whole trees to UTF-8 and back, exactly as the original
 library did.
 .
 The package also holds the C and C++ library libversion6 (static), its
 headers, CMake package and pkg-config file.
CONTROL
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
deb=$out/v6conv_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

# The tarball: one folder named as the file, the command the package's.
name=v6conv-$version-linux-$machine
tree=$build/tarball
rm -rf "$tree"
mkdir -p "$tree/$name"
cp "$stage/usr/bin/v6conv" "$source/README.md" "$source/LICENSE.txt" "$tree/$name/"
[ ! -f "$source/docs/v6conv.1" ] || cp "$source/docs/v6conv.1" "$tree/$name/"
chmod 0644 "$tree/$name"/*
chmod 0755 "$tree/$name" "$tree/$name/v6conv"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
  -C "$tree" -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
echo "$deb"
echo "$out/$name.tar.gz"
