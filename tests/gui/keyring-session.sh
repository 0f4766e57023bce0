#!/usr/bin/env bash
# Runs the keyring window tests against a Secret Service of their own: a private session
# bus (dbus-run-session) with gnome-keyring-daemon, unlocked here, in a home folder of the
# run's own. It plants a password for the tests to save, and afterwards fails the run when
# that password is found in any file left under the home folder or in the program's output.
#   keyring-session.sh <kelmot_gui_tests> <run-under-xvfb.sh>
# Then runs the settings store's tests on a bus without a keyring, and beside a keyring
# that is not unlocked, where the settings file must keep the password.
# Exits 77 (skipped) only where the keyring cannot be started.
set -euo pipefail
program=$1
xvfb=$2

for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool; do
    if ! command -v "$tool" >/dev/null; then
        echo "keyring tests skipped: $tool is missing (scripts/deps installs it)"
        exit 77
    fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/kelmot-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT
home=$root/home
mkdir -p "$home/tmp" "$root/runtime"
chmod 700 "$root/runtime"
export HOME=$home TMPDIR=$home/tmp XDG_RUNTIME_DIR=$root/runtime
export XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state
export KELMOT_TEST_KEYRING=1
KELMOT_KEYRING_PLANTED="planted-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
export KELMOT_KEYRING_PLANTED
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# Inside a private bus: start the keyring unlocked (it reads the password from standard
# input) and wait until it owns its name on the bus (bounded). Asking the bus who owns the
# name starts nothing (a ping would start a second keyring).
unlocked_keyring='
printf keyring-test-login | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77
tries=0
until dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; do
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || exit 77
    sleep 0.1
done'
inside="$unlocked_keyring
exec \"\$@\""
status=0
dbus-run-session -- sh -c "$inside" keyring "$xvfb" "$program" --gtest_filter='KeyringTest.*' \
    >"$root/output" 2>&1 || status=$?
cat "$root/output"
if [ "$status" -eq 77 ]; then
    echo "keyring tests skipped: no Secret Service could be started on a private session bus"
    exit 77
fi

# Three sessions without a keyring Kelmot may use: a bus where no keyring runs (none may
# be started on Kelmot's behalf), a keyring whose login collection is locked (using it
# would open an unlock prompt), and one that stopped answering (stopped with SIGSTOP; the
# window may wait for it only briefly). In each the settings file keeps the password,
# user-only, and the Site Settings page says so.
fallback_tests='ConfigStoreTest.*:SiteSettingsTest.TheSitePageSaysWhereThePasswordIsKept'
frozen_keyring="$unlocked_keyring"'
keyring=$(dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
    awk "/uint32/ { print \$2 }")
kill -STOP "$keyring"'
for case in no-keyring locked-keyring frozen-keyring; do
    start=true
    after=true
    case $case in
    locked-keyring)
        # The login keyring the first session made, loaded again but not unlocked.
        start='gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || exit 77' ;;
    frozen-keyring)
        start=$frozen_keyring
        after='kill -KILL "$keyring"' ;;
    esac
    case_status=0
    dbus-run-session -- sh -c "$start
\"\$@\"; rc=\$?; $after; exit \$rc" "$case" "$xvfb" "$program" \
        --gtest_filter="$fallback_tests" >"$root/output-$case" 2>&1 || case_status=$?
    echo "== $case"
    cat "$root/output-$case"
    if [ "$case_status" -ne 0 ]; then
        echo "FAILED: $case: the settings file did not keep the password as it should"
        status=1
    fi
    if grep -q "Activating service" "$root/output-$case"; then
        echo "FAILED: $case: a keyring or an unlock prompt was started on Kelmot's behalf"
        status=1
    fi
done

leaks=$(grep -rlF --exclude='output*' "$KELMOT_KEYRING_PLANTED" "$root" || true)
if [ -n "$leaks" ]; then
    echo "FAILED: the planted FTP password is in files the run left behind:"
    echo "$leaks"
    status=1
fi
if grep -qF "$KELMOT_KEYRING_PLANTED" "$root/output"; then
    echo "FAILED: the planted FTP password appears in the program's output"
    status=1
fi
if [ "$status" -eq 0 ] && grep -q "^\[  SKIPPED \]" "$root/output"; then
    echo "FAILED: keyring tests were skipped inside the keyring session"
    status=1
fi
exit "$status"
