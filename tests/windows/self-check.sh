#!/usr/bin/env bash
# self-check.sh KELMOT_EXE [EXPECTED_FOLDER]
# kelmot.exe --self-check under Wine on a virtual display: the window opens, its icon and
# help book are found and read (in EXPECTED_FOLDER, when given), its settings go to the
# user's part of the registry, and its log to %LOCALAPPDATA%\Kelmot. Run from another
# working directory, as the Start menu does, one that cannot take kelmot.log (a folder
# stands in its place, as the program folder a user cannot write would).
set -euo pipefail
exe=$1
expected=${2:-}
: "${WINEPREFIX:?the Wine prefix must be set}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir kelmot.log
# Where the user's local application data folder is, in Wine's own words, and the log file
# there as the prefix's folders on disk (C:\users\NAME\AppData\Local): removed first, so
# the file found afterwards is this run's.
localappdata=$(timeout 60 wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
unix_log="$WINEPREFIX/drive_c/$(printf '%s' "${localappdata#?:\\}" | tr '\\' /)/Kelmot/kelmot.log"
rm -f "$unix_log"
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
# The self-check names the log in that folder, and the file is there.
log_line="Log file: $localappdata\\Kelmot\\kelmot.log"
if [ -z "$localappdata" ] || ! grep -qxF "$log_line" "$work/out"; then
    echo "the log is not named as kept in %LOCALAPPDATA%\\Kelmot (want \"$log_line\")" >&2
    exit 1
fi
if [ ! -f "$unix_log" ]; then
    echo "no log file at $unix_log" >&2
    exit 1
fi
