#!/usr/bin/env bash
# serial.sh CHECK_EXE EMULATOR
# The firmware update's Check Status from Windows through a COM port: Wine maps COM9 of its
# prefix to the pseudo-terminal of the Linux emulator's serial console, and
# kelmot_serial_check.exe runs the action on it with the Win32 serial transceiver. A COM
# port that maps to nothing must give the port error and type nothing.
set -euo pipefail
check=$1
emulator=$2
: "${WINEPREFIX:?the Wine prefix must be set}"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/emulator.sh"
work=$(mktemp -d)
link=$WINEPREFIX/dosdevices/com9
EMULATOR=$emulator
mkdir "$work/state"
start_emulator "$work" $((20000 + RANDOM % 40000)) --gateways 1 --console \
    --console-delay-scale 0 --state "$work/state"
trap 'rm -f "$link"; stop_emulator; rm -rf "$work"' EXIT
console=$(awk '$1 == "console" { print $2; exit }' "$work/gwemu.out")
if [ -z "$console" ]; then
    echo "the emulator's console did not open:" >&2
    cat "$work/gwemu.err" >&2
    exit 1
fi

failed=0
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$console" "$link"
status=0
timeout 120 wine "$check" COM9 >"$work/out" 2>"$work/err" || status=$?
tr -d '\r' <"$work/out" >"$work/check.out"
# The kernel version from kversion, the user image's from cat /etc/version, then the clock.
if [ "$status" = 0 ] && grep -q '^outcome: completed$' "$work/check.out" &&
    grep -q 'console command "kversion"' "$work/gwemu.out" &&
    grep -q 'console command "cat /etc/version"' "$work/gwemu.out" &&
    grep -q 'console command "date ' "$work/gwemu.out"; then
    echo "ok      Check Status on COM9 (the emulator's $console)"
else
    echo "FAILED  Check Status on COM9 (exit status $status)"
    sed 's/^/    /' "$work/check.out" "$work/err" | tail -30
    grep '^console' "$work/gwemu.out" | sed 's/^/    emulator: /' | tail -20
    failed=1
fi

rm -f "$link"
status=0
typed=$(grep -c '^console command' "$work/gwemu.out" || true)
timeout 60 wine "$check" COM9 >"$work/out" 2>"$work/err" || status=$?
tr -d '\r' <"$work/out" >"$work/missing.out"
if [ "$status" = 1 ] && grep -q 'Failed to open serial port "COM9"' "$work/missing.out" &&
    [ "$(grep -c '^console command' "$work/gwemu.out" || true)" = "$typed" ]; then
    echo "ok      a COM port that maps to nothing gives the port error"
else
    echo "FAILED  a COM port that maps to nothing gives the port error (exit status $status)"
    sed 's/^/    /' "$work/missing.out" "$work/err" | tail -20
    failed=1
fi
[ "$failed" = 0 ]
