#!/usr/bin/env bash
# self-check.sh KELMOT_EXE [EXPECTED_FOLDER]
# kelmot.exe --self-check under Wine on a virtual display: the window opens, and its icon
# and help book are found and read (in EXPECTED_FOLDER, when given). Run from another
# working directory, as the Start menu does.
set -euo pipefail
exe=$1
expected=${2:-}
: "${WINEPREFIX:?the Wine prefix must be set}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
timeout 300 xvfb-run -a -s "-screen 0 1366x768x24" wine "$exe" --self-check \
    >"$work/raw" 2>"$work/err" || status=$?
tr -d '\r' <"$work/raw" >"$work/out"
cat "$work/out"
if [ "$status" != 0 ] || ! grep -qx 'self-check passed' "$work/out"; then
    echo "kelmot.exe --self-check failed (exit status $status)" >&2
    tail -20 "$work/err" >&2
    exit 1
fi
if [ -n "$expected" ] && ! grep -qF "icon: $expected" "$work/out"; then
    echo "the icon was not taken from $expected" >&2
    exit 1
fi
