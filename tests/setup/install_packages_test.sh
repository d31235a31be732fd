#!/bin/sh
# .ci/install-packages on lists made for the test: nothing to do, an unknown group, and a missing
# package for a user who cannot become root (which must get the exact command and a failure, not
# a half set-up). Installing itself is left to a fresh machine. Exit 77: skipped.
set -u
command -v dpkg-query >/dev/null 2>&1 || { echo "not a Debian system"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy that another user can reach, wherever the checkout lies (a private folder, say).
script=$work/install-packages
cp "$1" "$script"
chmod 755 "$script"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Runs the script on a list of one group, "g"; sets status and output.
run() {
  printf '# a comment\ng %s\n' "$1" >"$work/list"
  chmod 644 "$work/list"
  shift
  output=$(V6_PACKAGE_LIST="$work/list" "$@" 2>&1)
  status=$?
}

run "dpkg" "$script" g
[ "$status" -eq 0 ] && [ -z "$output" ] || fail "installed package: status $status, output '$output'"

run "dpkg" "$script" other
[ "$status" -eq 2 ] && echo "$output" | grep -q "no group 'other'" || fail "unknown group: status $status, output '$output'"

# A user that cannot become root: nobody, where the test runs as root; else this user, when sudo
# cannot run without a password.
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null 2>&1 || { echo "setpriv is needed to run as nobody"; exit 77; }
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  echo "this user can become root without a password"; exit 77
else
  as_user=
fi
run "dpkg v6conv-no-such-package" $as_user "$script" g </dev/null
expected="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends v6conv-no-such-package"
[ "$status" -eq 1 ] && echo "$output" | grep -qxF "  $expected" ||
  fail "missing package without root: status $status, output '$output'"

# Where it can install, it runs apt-get (as root) or sudo apt-get: stand-ins on PATH record the
# calls instead of installing.
mkdir "$work/bin"
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
  chmod 755 "$work/bin/$tool"
done
: >"$work/calls"
chmod 666 "$work/calls"
install="env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends v6conv-no-such-package"
if [ "$(id -u)" -eq 0 ]; then
  run "dpkg v6conv-no-such-package" env PATH="$work/bin:$PATH" "$script" g
  calls=$(cat "$work/calls")
  [ "$status" -eq 0 ] && [ "$calls" = "apt-get update
apt-get install -y --no-install-recommends v6conv-no-such-package" ] || fail "as root: status $status, calls '$calls'"
  : >"$work/calls"
fi
run "dpkg v6conv-no-such-package" $as_user env PATH="$work/bin:$PATH" "$script" g </dev/null
calls=$(cat "$work/calls")
[ "$status" -eq 0 ] && [ "$calls" = "sudo -n true
sudo apt-get update
sudo $install" ] || fail "through sudo: status $status, calls '$calls'"

exit $failed
