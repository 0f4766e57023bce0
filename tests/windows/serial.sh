#!/usr/bin/env bash
# serial.sh CHECK_EXE EMULATOR PORTS_EXE
# The firmware update's Check Status from Windows through a COM port: Wine maps COM9 of its
# prefix to the pseudo-terminal of the Linux emulator's serial console, and
# kelmot_serial_check.exe runs the action on it with the Win32 serial transceiver. A COM
# port that maps to nothing must give the port error and type nothing. The port list of
# the settings page (kelmot_serial_ports.exe) offers COM9 while Wine maps it, and no
# longer once the mapping is gone.
set -euo pipefail
check=$1
emulator=$2
ports=$3
: "${WINEPREFIX:?the Wine prefix must be set}"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/emulator.sh"
work=$(mktemp -d)
link=$WINEPREFIX/dosdevices/com9
ports_key='HKLM\Software\Wine\Ports'
EMULATOR=$emulator
mkdir "$work/state"
start_emulator "$work" $((20000 + RANDOM % 40000)) --gateways 1 --console \
    --console-delay-scale 0 --state "$work/state"
trap 'wine reg delete "$ports_key" /v COM9 /f >/dev/null 2>&1 || true
    rm -f "$link"; stop_emulator; rm -rf "$work"' EXIT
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

# The port list of the settings page. Wine keeps no device in SetupAPI's ports class, so
# the list comes from the COM devices Wine maps; those are the ports of its Ports key,
# mapped when it starts, not a link made in dosdevices meanwhile (which CreateFile follows
# all the same).
listed() {
    timeout 60 wine "$ports" >"$work/out" 2>"$work/err" || true
    tr -d '\r' <"$work/out" >"$work/ports.out"
    awk -F '\t' -v port="$1" '$1 == port { found = 1 } END { exit !found }' "$work/ports.out"
}
# Lets the Wine of this prefix end, so the next program starts one that reads the Ports key.
restart_wine() { timeout 60 wineserver -w || true; }
wine reg add "$ports_key" /v COM9 /d "$console" /f >/dev/null 2>&1
restart_wine
if listed COM9; then
    echo "ok      the port list offers COM9 mapped in Wine's Ports key"
else
    echo "FAILED  the port list offers COM9 mapped in Wine's Ports key"
    sed 's/^/    /' "$work/ports.out" "$work/err" | tail -20
    failed=1
fi

wine reg delete "$ports_key" /v COM9 /f >/dev/null 2>&1 || true
rm -f "$link"
restart_wine
if ! listed COM9; then
    echo "ok      the port list leaves out a COM port that maps to nothing"
else
    echo "FAILED  the port list leaves out a COM port that maps to nothing"
    sed 's/^/    /' "$work/ports.out" | tail -20
    failed=1
fi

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
