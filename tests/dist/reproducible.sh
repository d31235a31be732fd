#!/bin/sh
# Builds the Linux release (packaging/linux-packages.sh, amd64 and arm64) from two clones of the
# source tree's commit, in folders of different names, and fails unless the .debs and tarballs
# are byte-identical:
#   tests/dist/reproducible.sh SOURCE_DIR WORK_DIR ARM64_ROOT
set -eu
[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR WORK_DIR ARM64_ROOT" >&2; exit 2; }
source=$(cd "$1" && pwd)
work=$2
arm64_root=$3
commit=$(git -C "$source" rev-parse HEAD)
rm -rf "$work"
mkdir -p "$work"
for clone in first second-clone; do
  git clone -q --no-checkout "$source" "$work/$clone"
  git -C "$work/$clone" checkout -q --detach "$commit"
  for arch in amd64 arm64; do
    "$work/$clone/packaging/linux-packages.sh" "$work/$clone" "$work/$clone/build-$arch" $arch "$work/$clone/out" \
      "$arm64_root" >"$work/$clone-$arch.log" 2>&1 || { tail -n 30 "$work/$clone-$arch.log" >&2; exit 1; }
  done
done
status=0
for file in "$work/first/out"/*; do
  name=$(basename "$file")
  if cmp "$file" "$work/second-clone/out/$name"; then
    echo "ok: $name is byte-identical from both clones"
  else
    echo "reproducible: FAILED: $name differs between the clones of $commit (diffoscope shows how)" >&2
    status=1
  fi
done
[ $status -ne 0 ] || rm -rf "$work"
exit $status
