#!/usr/bin/env bash
# `kelmot --self-check` with settings stores a user may have: a line without "=", a store
# kept as a link in a dotfiles folder, a runaway store. None of them may stop the check on
# a box (the check is bounded by `timeout`), and none is destroyed. And where the log goes
# when the working directory cannot take it.
#   self_check_settings.sh KELMOT XVFB_WRAPPER
set -u
kelmot=$1
xvfb=$2
tmp=$(realpath "$(mktemp -d)")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# run NAME: the self-check with the store folder $tmp/NAME/.config; its status in $status,
# its output in $tmp/NAME/out and $tmp/NAME/err.
run() {
    local home=$tmp/$1
    (cd "$home" && env -u XDG_STATE_HOME HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        timeout 120 "$xvfb" "$kelmot" --self-check >"$home/out" 2>"$home/err")
    status=$?
    if [ $status = 124 ]; then fail "$1: the self-check did not end within 120 s"; fi
}

# A store with a bad line, reached through a link.
mkdir -p "$tmp/bad/.config" "$tmp/bad/dotfiles"
printf 'SEARCH_ADDRESS=127.0.0.9\nno equals sign here\nKERNEL2_PATH=/srv/k.bin\n' \
    >"$tmp/bad/dotfiles/Kelmot.conf"
chmod 0644 "$tmp/bad/dotfiles/Kelmot.conf"
ln -s ../dotfiles/Kelmot.conf "$tmp/bad/.config/Kelmot.conf"
run bad
if [ $status = 0 ] && grep -qxF "self-check passed" "$tmp/bad/out"; then
    echo "ok   a bad line: the self-check passes"
else
    fail "a bad line: exit $status"; cat "$tmp/bad/out" "$tmp/bad/err"
fi
grep -qF "Warning: settings store $tmp/bad/.config/Kelmot.conf, line 2: no \"=\" after a name; the line is skipped" \
    "$tmp/bad/err" && echo "ok   the bad line is a warning naming it" ||
    { fail "no warning naming line 2:"; cat "$tmp/bad/err"; }
[ -L "$tmp/bad/.config/Kelmot.conf" ] && echo "ok   the linked store stays a link" ||
    fail "the linked store was replaced by a file"
grep -qxF "KERNEL2_PATH=/srv/k.bin" "$tmp/bad/dotfiles/Kelmot.conf" &&
    echo "ok   the rest of the store is kept" || fail "the store lost its settings"
grep -q Probe "$tmp/bad/dotfiles/Kelmot.conf" && fail "the self-check left its probe"
grep -qxF "Log file: $tmp/bad/kelmot.log" "$tmp/bad/out" && [ -f "$tmp/bad/kelmot.log" ] &&
    echo "ok   the log is kept in the working directory and named" ||
    { fail "the log is not named as kept in the working directory:"; cat "$tmp/bad/out"; }

# A working directory that cannot take the log (a folder in its place: the check may run as
# root, whom modes do not stop): the log goes to ~/.local/state/kelmot, a folder of the
# user's alone, and the check names it.
mkdir -p "$tmp/log/.config" "$tmp/log/kelmot.log"
run log
state=$tmp/log/.local/state/kelmot
if [ $status = 0 ] && grep -qxF "Log file: $state/kelmot.log" "$tmp/log/out" &&
    [ -f "$state/kelmot.log" ] && [ "$(stat -c %a "$state")" = 700 ]; then
    echo "ok   the log goes to the user's state folder and is named"
else
    fail "the log's fallback: exit $status"; cat "$tmp/log/out" "$tmp/log/err"; ls -la "$state"
fi

# A runaway store: refused unread, the check says the settings cannot be written, and the
# file stays as it was.
mkdir -p "$tmp/big/.config"
head -c 3000000 /dev/zero | tr '\0' 'x' >"$tmp/big/.config/Kelmot.conf"
before=$(md5sum <"$tmp/big/.config/Kelmot.conf")
run big
if [ $status = 1 ] && grep -qxF "settings: $tmp/big/.config/Kelmot.conf cannot be written" "$tmp/big/out"; then
    echo "ok   an oversize store: the check ends and says so"
else
    fail "an oversize store: exit $status"; cat "$tmp/big/out" "$tmp/big/err"
fi
grep -qF "is larger than 1 MiB" "$tmp/big/err" && echo "ok   the oversize store is a warning" ||
    fail "no warning for the oversize store"
[ "$(md5sum <"$tmp/big/.config/Kelmot.conf")" = "$before" ] &&
    echo "ok   the oversize store is left as it was" || fail "the oversize store was replaced"

exit $((failures > 0))
