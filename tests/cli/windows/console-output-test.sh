#!/bin/sh
# Runs v6conv.exe under wine on a console (the terminal that `script` lends it) and compares what
# the console shows with the expected text: converted text reaches a console as characters,
# whatever the encoding it was converted to, and so do messages.
# Usage: console-output-test.sh WINE V6CONV_EXE SOURCE_DIR ENCODING
set -eu
wine=$1 program=$2 source=$3 encoding=$4
shown=$(mktemp)
trap 'rm -f "$shown"' EXIT
# What the console shows, without the terminal's control sequences and carriage returns.
on_console() {
  LC_ALL=C.UTF-8 script -qec "$wine '$program' $*" /dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r'
}
cd "$source"
on_console --v6 samples/V6 --lang de --codepage 850 -t "$encoding" samples/data/kunden_de.dat > "$shown"
tr -d '\r' < samples/data/kunden_de.expected.utf8 | cmp "$shown" -
on_console --v6 samples/V6 --lang de --codepage 850 "Übersicht-fehlt.dat" > "$shown" || true
grep -q '^v6conv: error: Übersicht-fehlt.dat: ' "$shown"
