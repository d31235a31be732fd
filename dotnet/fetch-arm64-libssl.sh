#!/bin/sh
# Unpacks Debian's libssl3 for arm64 into DEST (DEST/usr/lib/aarch64-linux-gnu/libssl.so.3), for
# .NET programs run under qemu-aarch64 with the cross compiler's C library: the cross folder
# /usr/aarch64-linux-gnu holds no OpenSSL. apt works in a folder of its own (DEST.apt), with arm64
# as its only architecture, so that the system's package database and loader cache stay as they
# are (installing libssl3:arm64 through multiarch puts arm64 libraries into the host's ld.so.cache,
# and .NET programs under qemu-aarch64 -L then hang at start).
#   dotnet/fetch-arm64-libssl.sh DEST
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
[ -f "$dest/usr/lib/aarch64-linux-gnu/libssl.so.3" ] && exit 0
state=$dest.apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/debs"
apt_options="-o APT::Architecture=arm64 -o APT::Architectures=arm64 -o Dir::State::Lists=$state/lists \
  -o Dir::Cache=$state/cache -o Dir::State::status=/dev/null -o APT::Sandbox::User=$(id -un) -q"
# shellcheck disable=SC2086 # the options are words
apt-get $apt_options update >/dev/null
# shellcheck disable=SC2086
(cd "$state/debs" && apt-get $apt_options download libssl3:arm64 >/dev/null)
rm -rf "$dest"
dpkg-deb -x "$state"/debs/libssl3_*_arm64.deb "$dest"
test -f "$dest/usr/lib/aarch64-linux-gnu/libssl.so.3"
