#!/usr/bin/env bash
# self-check.sh KELMOT_EXE [EXPECTED_FOLDER]
# kelmot.exe --self-check under Wine on a virtual display: the window opens, its icon and
# help book are found and read (in EXPECTED_FOLDER, when given), and its settings go to the
# user's part of the registry. Run from another
# working directory, as the Start menu does.
set -euo pipefail
exe=$1
expected=${2:-}
: "${WINEPREFIX:?the Wine prefix must be set}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Wine keeps one server per prefix, and its desktop, for a few seconds after the last program
# ends. A window must not join one whose desktop was started without a display (by a
# command-line program) or on a display that is gone: it crashes there. So the server is let
# end before, and again on the virtual display before that display goes.
timeout 60 wineserver -w || true
status=0
timeout 300 xvfb-run -a -s "-screen 0 1366x768x24" \
    sh -c 'wine "$1" --self-check; status=$?; timeout 60 wineserver -w; exit $status' sh "$exe" \
    >"$work/raw" 2>"$work/err" || status=$?
tr -d '\r' <"$work/raw" >"$work/out"
cat "$work/out"
if [ "$status" != 0 ] || ! grep -qx 'self-check passed' "$work/out"; then
    echo "kelmot.exe --self-check failed (exit status $status)" >&2
    tail -20 "$work/err" >&2
    exit 1
fi
if ! grep -qxF 'settings: HKEY_CURRENT_USER\Software\Brackwell Technology Inc.\Kelmot' "$work/out"; then
    echo "the settings are not kept in the registry" >&2
    exit 1
fi
if [ -n "$expected" ] && ! grep -qF "icon: $expected" "$work/out"; then
    echo "the icon was not taken from $expected" >&2
    exit 1
fi
