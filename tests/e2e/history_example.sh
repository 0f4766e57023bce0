#!/usr/bin/env bash
# Runs the worked example of "Keeping history in git" as the README gives it, against three
# emulated gateways on loopback, and checks what it promises: git diff shows one changed
# line. The man page's copy of the example must be the same commands.
#   history_example.sh KELMOTCTL KELMOT_GWEMU README MANPAGE
set -u
kelmotctl_path=$(realpath "$1")
gwemu_path=$(realpath "$2")
readme=$3
manpage=$4

fail() {
    echo "FAIL $*"
    exit 1
}

# The first indented block after the section's heading, without its indent.
readme_example=$(awk '
    /^## Keeping history in git$/ { inside = 1; next }
    inside && /^## / { exit }
    inside && /^    / { block = 1; sub(/^    /, ""); print; next }
    inside && block { exit }
' "$readme")
[ -n "$readme_example" ] || fail "$readme has no example under \"Keeping history in git\""

man_example=$(awk '
    /^\.\\" The lines below are run by tests\/e2e\/history_example\.sh/ { marked = 1; next }
    marked && /^\.nf$/ { inside = 1; next }
    inside && /^\.fi$/ { exit }
    inside { print }
' "$manpage" | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\en/\\n/g')
[ "$readme_example" = "$man_example" ] ||
    fail "the man page's example differs from the README's:
$man_example
---
$readme_example"
echo "ok   the man page and the README give the same example"

work=$(mktemp -d)
emulator_pid=
cleanup() {
    [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The example's addresses, on a port that is free now; another program may take it before
# the emulator binds it, so a few attempts.
port=
for attempt in 1 2 3; do
    candidate=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.11", 0)); print(s.getsockname()[1])')
    "$gwemu_path" --gateways 3 --base-address 127.0.0.11 --config-port "$candidate" \
        --discovery-port 0 >"$work/emulator.out" 2>&1 &
    emulator_pid=$!
    for tick in $(seq 1 100); do
        grep -q '^ready' "$work/emulator.out" && break
        kill -0 "$emulator_pid" 2>/dev/null || break
        sleep 0.1
    done
    if grep -q '^ready' "$work/emulator.out"; then
        port=$candidate
        break
    fi
    kill "$emulator_pid" 2>/dev/null
    wait "$emulator_pid" 2>/dev/null
    emulator_pid=
done
[ -n "$port" ] || fail "the emulator did not start: $(cat "$work/emulator.out")"

# kelmotctl as the example types it, pointed at the emulator's port; git with a fixed
# identity and no configuration of this machine.
cat >"$work/example.sh" <<EOF
set -e
kelmotctl() { "$kelmotctl_path" "\$@" --port $port --timeout 2; }
$readme_example
EOF
(
    cd "$work" &&
        HOME=$work GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=Example GIT_AUTHOR_EMAIL=example@localhost \
            GIT_COMMITTER_NAME=Example GIT_COMMITTER_EMAIL=example@localhost \
            bash "$work/example.sh" >"$work/example.out" 2>"$work/example.err"
) || fail "the example failed: $(cat "$work/example.out" "$work/example.err")"

changed=$(git -C "$work/site-history" diff --numstat)
[ "$changed" = "$(printf '1\t1\t00-90-E8-00-00-02.conf')" ] ||
    fail "git diff --numstat gave '$changed', not one changed line of 00-90-E8-00-00-02.conf"
grep -qx -- '-sharing.sharedIF = lo' "$work/example.out" &&
    grep -qx -- '+sharing.sharedIF = eth1' "$work/example.out" ||
    fail "the example's git diff does not show the README's lines: $(cat "$work/example.out")"
[ -n "$(git -C "$work/site-history" status --porcelain --ignored -- '*.status')" ] ||
    fail "no status file was written beside the history texts"
echo "ok   the example's git diff shows the one changed line"
