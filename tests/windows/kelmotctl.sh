#!/usr/bin/env bash
# kelmotctl.sh CTL_EXE LINUX_CTL EMULATOR FIXTURES
# Runs the Windows kelmotctl.exe under Wine against the Linux emulator on loopback: every
# gateway command, the session and fleet commands, and the search on an explicit loopback
# target; then the file commands again in a folder with a non-ASCII name. Reading commands must print exactly what the Linux kelmotctl prints for the same
# gateways (line ends aside); what the Windows one changes is read back by the Linux one.
# Every command is bounded in time.
set -euo pipefail
exe=$1
linux_ctl=$2
emulator=$3
fixtures=$4

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/emulator.sh"
work=$(mktemp -d)
EMULATOR=$emulator
mkdir "$work/state"
start_emulator "$work" $((20000 + RANDOM % 40000)) --gateways 2 --state "$work/state"
trap 'stop_emulator; rm -rf "$work"' EXIT
first=127.0.0.11
second=127.0.0.12
port=$GATEWAY_PORT
discovery=$DISCOVERY_PORT

passed=0
failed=0
pass() {
    echo "ok      $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAILED  $1"
    shift
    for file in "$@"; do sed 's/^/    /' "$file" | tail -20; done
    failed=$((failed + 1))
}

# windows ARGS...: kelmotctl.exe under Wine, its output with Windows line ends made Unix ones
# in $work/win.out and .err; returns its exit status.
windows() {
    local status=0
    timeout 120 wine "$exe" "$@" >"$work/win.raw" 2>"$work/win.err" || status=$?
    tr -d '\r' <"$work/win.raw" >"$work/win.out"
    return $status
}
linux() {
    local status=0
    timeout 120 "$linux_ctl" "$@" >"$work/linux.out" 2>"$work/linux.err" || status=$?
    return $status
}

# same NAME ARGS...: both programs exit alike and print the same.
same() {
    local name=$1 win_status=0 linux_status=0
    shift
    windows "$@" || win_status=$?
    linux "$@" || linux_status=$?
    if [ "$win_status" = "$linux_status" ] && [ -s "$work/linux.out" ] &&
        cmp -s "$work/win.out" "$work/linux.out"; then
        pass "$name"
    else
        echo "    exit status: windows $win_status, linux $linux_status"
        diff "$work/linux.out" "$work/win.out" >"$work/diff" || true
        fail "$name" "$work/diff" "$work/win.err"
    fi
}

# changes NAME EXPECTED READ-ARGS -- WRITE-ARGS...: the Windows program's command succeeds
# and the Linux one then reads EXPECTED back.
changes() {
    local name=$1 expected=$2 read_args=()
    shift 2
    while [ "$1" != "--" ]; do
        read_args+=("$1")
        shift
    done
    shift
    if windows "$@" && linux "${read_args[@]}" && grep -q -- "$expected" "$work/linux.out"; then
        pass "$name"
    else
        fail "$name" "$work/win.out" "$work/win.err" "$work/linux.out"
    fi
}

# succeeds NAME EXPECTED ARGS...: the Windows program succeeds and prints EXPECTED.
succeeds() {
    local name=$1 expected=$2
    shift 2
    if windows "$@" && { [ -z "$expected" ] || grep -q -- "$expected" "$work/win.out"; }; then
        pass "$name"
    else
        fail "$name" "$work/win.out" "$work/win.err"
    fi
}

g=(--port "$port" "$first")
# The status text moves with the gateway's clock (uptime, load, free memory): the same
# fields in the same order, each with a value.
windows "${g[@]}" sysinfo || true
linux "${g[@]}" sysinfo || true
if [ -s "$work/linux.out" ] && ! grep -qv '^[A-Z_0-9]*|.' "$work/win.out" &&
    cmp -s <(cut -d'|' -f1 "$work/win.out") <(cut -d'|' -f1 "$work/linux.out"); then
    pass "sysinfo"
else
    fail "sysinfo" "$work/win.out" "$work/linux.out" "$work/win.err"
fi
same "netstatus" "${g[@]}" netstatus
same "get-network" "${g[@]}" get-network eth0
same "get-sharing" "${g[@]}" get-sharing
same "get-dialtimes" "${g[@]}" get-dialtimes
same "pkg-status" "${g[@]}" pkg-status
same "search on 127.0.0.1" search --address 127.0.0.1 --port "$discovery" --seconds 2 --csv
same "session show" session show "$fixtures/golden-session.klx"

windows session rewrite "$fixtures/golden-session.klx" "$work/win.klx" || true
linux session rewrite "$fixtures/golden-session.klx" "$work/linux.klx" || true
# Each save stamps the time it was made; the two runs may fall in different seconds.
unstamped() { sed -E '1s/timestamp="[0-9]+"/timestamp="T"/' "$1"; }
if [ -s "$work/linux.klx" ] && grep -q '^<kelmotSettings timestamp="[0-9]' "$work/win.klx" &&
    cmp -s <(unstamped "$work/win.klx") <(unstamped "$work/linux.klx"); then
    pass "session rewrite writes the same bytes"
else
    diff <(unstamped "$work/linux.klx") <(unstamped "$work/win.klx") >"$work/diff" || true
    fail "session rewrite writes the same bytes" "$work/diff" "$work/win.err"
fi

changes "put-network" "127.0.0.254" "${g[@]}" get-network eth0 -- \
    "${g[@]}" put-network eth0 static $first 255.0.0.0 127.0.0.254
changes "put-sharing" "eth1" "${g[@]}" get-sharing -- "${g[@]}" put-sharing eth1
printf 'package bytes\r\n\x00\xff' >"$work/app.pkg"
changes "pkg-upload" "app.pkg" "${g[@]}" pkg-status -- "${g[@]}" pkg-upload 3 "$work/app.pkg"

if windows backup -o "$work/site.klx" --port "$port" $first $second &&
    [ "$(grep -c '<cgDevice' "$work/site.klx")" = 2 ] && linux session show "$work/site.klx"; then
    pass "backup of two gateways"
else
    fail "backup of two gateways" "$work/win.out" "$work/win.err"
fi
succeeds "diff finds no change" "" diff "$work/site.klx" --port "$port"
# The fixture's device has modem accounts and a dial schedule of its own.
golden=$fixtures/golden-session.klx
succeeds "put-modem" "" "${g[@]}" put-modem "$golden" 00:90:E8:00:00:01
linux "${g[@]}" get-dialtimes && cp "$work/linux.out" "$work/dialtimes.before"
changes "put-dialtimes" "" "${g[@]}" get-dialtimes -- \
    "${g[@]}" put-dialtimes "$golden" 00:90:E8:00:00:01
if cmp -s "$work/linux.out" "$work/dialtimes.before"; then
    fail "put-dialtimes changed the schedule" "$work/linux.out"
else
    pass "put-dialtimes changed the schedule"
fi
succeeds "apply --dry-run" "" apply "$work/site.klx" --port "$port" --dry-run
succeeds "apply" "" apply "$work/site.klx" --port "$port" --jobs 2
if windows rollout 5 "$work/app.pkg" --session "$work/site.klx" --port "$port" \
    --report "$work/report.json" && grep -q '"command": *"rollout"' "$work/report.json"; then
    pass "rollout with a report"
else
    fail "rollout with a report" "$work/win.out" "$work/win.err"
fi

# A folder named in Latin, Cyrillic and CJK letters, as an engineer's home folder may be:
# every file the Windows program reads or writes there is reached by its name, and what it
# writes the Linux one reads back (or writes alike). Wine spells the arguments and the names
# on disk in the locale's character set, so that must be UTF-8 here.
export LC_ALL=C.UTF-8
foreign="$work/Zoë Олег 測試"
mkdir "$foreign"
cp "$work/app.pkg" "$foreign/fw-foreign.pkg"
if windows backup -o "$foreign/site.klx" --port "$port" $first $second &&
    [ "$(grep -c '<cgDevice' "$foreign/site.klx")" = 2 ] && linux session show "$foreign/site.klx"; then
    pass "backup -o into a non-ASCII folder"
else
    fail "backup -o into a non-ASCII folder" "$work/win.out" "$work/win.err"
fi
same "session show in a non-ASCII folder" session show "$foreign/site.klx"
succeeds "diff of a session in a non-ASCII folder" "" diff "$foreign/site.klx" --port "$port"
if windows apply "$foreign/site.klx" --port "$port" --report "$foreign/report.json" &&
    grep -q '"command": *"apply"' "$foreign/report.json"; then
    pass "apply with --report in a non-ASCII folder"
else
    fail "apply with --report in a non-ASCII folder" "$work/win.out" "$work/win.err"
fi
changes "pkg-upload from a non-ASCII folder" "fw-foreign.pkg" "${g[@]}" pkg-status -- \
    "${g[@]}" pkg-upload 4 "$foreign/fw-foreign.pkg"
# The history texts match the Linux program's byte for byte, and import back.
if windows session export "$foreign/site.klx" "$foreign/history" &&
    linux session export "$foreign/site.klx" "$work/linux-history" &&
    [ "$(ls "$foreign/history" | grep -c '\.conf$')" = 2 ] &&
    diff -r "$work/linux-history" "$foreign/history" >"$work/diff"; then
    pass "session export into a non-ASCII folder"
else
    fail "session export into a non-ASCII folder" "$work/diff" "$work/win.err"
fi
# Into a copy of the session: the texts mask modem passwords, which the session keeps.
cp "$foreign/site.klx" "$foreign/imported.klx"
if windows session import "$foreign/history" "$foreign/imported.klx" &&
    linux session show "$foreign/imported.klx" && unstamped "$work/linux.out" >"$work/imported.show" &&
    linux session show "$foreign/site.klx" && unstamped "$work/linux.out" >"$work/site.show" &&
    cmp -s "$work/imported.show" "$work/site.show"; then
    pass "session import from a non-ASCII folder"
else
    fail "session import from a non-ASCII folder" "$work/win.out" "$work/win.err" "$work/linux.err"
fi
unset LC_ALL

succeeds "reboot" "" --port "$port" "$second" reboot

echo "kelmotctl.exe: $passed passed, $failed failed"
[ "$failed" = 0 ]
