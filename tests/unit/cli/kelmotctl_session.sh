#!/usr/bin/env bash
# kelmotctl's session commands on real files: exit codes, output, and that rewrite
# writes what the window's Save writes.
set -u
kelmotctl_program=$1
golden=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Every run keeps a copy of its standard error, so a sanitizer report is seen even where a
# check throws the stream away.
kelmotctl() {
    local status=0
    "$kelmotctl_program" "$@" 2>"$scratch/last-stderr" || status=$?
    tee -a "$scratch/all-stderr" <"$scratch/last-stderr" >&2
    return $status
}
kelmotctl=kelmotctl
failures=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
status_of() { "$@" >/dev/null 2>&1; echo $?; }

check "--version" test "$("$kelmotctl" --version)" = "kelmotctl 1.1.0"
check "--help exits 0" test "$(status_of "$kelmotctl" --help)" = 0
check "no command is a usage error" test "$(status_of "$kelmotctl")" = 64
check "bad session arguments are a usage error" test "$(status_of "$kelmotctl" session show)" = 64

"$kelmotctl" session show "$golden" >"$scratch/shown" 2>"$scratch/err"
check "show exits 0" test $? = 0
check "show prints the plain form" grep -q '^<cgDevice deviceType="DA7110" deviceID="00:90:E8:00:00:01" >$' "$scratch/shown"
check "show leaves passwords out" bash -c "! grep -q modemPassword '$scratch/shown'"

check "show of a missing file exits 66" test "$(status_of "$kelmotctl" session show "$scratch/none.klx")" = 66
printf '<kelmotSettings><cgDevice' >"$scratch/cut.klx"
"$kelmotctl" session show "$scratch/cut.klx" >/dev/null 2>"$scratch/err"
check "show of a truncated file exits 66" test $? = 66
check "the reader's diagnostic reaches stderr" grep -q 'XMLParser Error' "$scratch/err"
check "show says where the file breaks off" grep -qF "kelmotctl: cannot read session file $scratch/cut.klx: line 1, column 17: unclosed token" "$scratch/err"

# Addresses and MACs in a session read as the window reads them: a leading zero is decimal,
# and a MAC that is not six pairs of digits is a read error naming the file, line and value.
session_with() { # MAC, contact address
    printf '<kelmotSettings timestamp="1" version="1.0.0">\n    <cgDevice deviceID="%s" deviceType="DA7110">\n        <network configType="DHCP" deviceNum="0" deviceType="seek">\n            <networkIP>\n                %s\n            </networkIP>\n        </network>\n    </cgDevice>\n</kelmotSettings>\n' "$1" "$2"
}
session_with 00:90:E8:00:00:01 127.000.001.013 >"$scratch/zeros.klx"
"$kelmotctl" session show "$scratch/zeros.klx" >"$scratch/shown" 2>"$scratch/err"
check "leading zeros read as decimal" grep -qx '127.0.1.13' "$scratch/shown"
session_with 100:90:E8:00:00:01 127.0.0.11 >"$scratch/badmac.klx"
"$kelmotctl" session show "$scratch/badmac.klx" >/dev/null 2>"$scratch/err"
check "a bad MAC exits 66" test $? = 66
check "a bad MAC is named with its file and line" grep -qxF "kelmotctl: cannot read session file $scratch/badmac.klx: line 2, column 5: '100:90:E8:00:00:01' is not a MAC address such as 00:90:E8:00:00:01" "$scratch/err"
session_with 00:90:E8:00:00:01 127.1 >"$scratch/short.klx"
check "a short address exits 66" test "$(status_of "$kelmotctl" session rewrite "$scratch/short.klx" "$scratch/short-out.klx")" = 66
check "nothing is written from a refused session" test ! -e "$scratch/short-out.klx"

"$kelmotctl" session rewrite "$golden" "$scratch/out.klx"
check "rewrite exits 0" test $? = 0
# Only the time stamp may differ from the golden file.
check "rewrite writes the Save form" diff <(sed 's/timestamp="[0-9]*"//' "$golden") <(sed 's/timestamp="[0-9]*"//' "$scratch/out.klx")
check "rewrite creates a user-only file" test "$(stat -c %a "$scratch/out.klx")" = 600
check "rewrite into a missing directory exits 66" test "$(status_of "$kelmotctl" session rewrite "$golden" "$scratch/no/dir.klx")" = 66
check "rewrite of an unreadable input exits 66" test "$(status_of "$kelmotctl" session rewrite "$scratch/none.klx" "$scratch/x.klx")" = 66
# rewrite goes through the one writer: what is no file is refused and left as it was, a
# link is written through (even to a file not made yet) and stays a link.
mkfifo "$scratch/fifo.klx"
mkdir "$scratch/folder.klx"
ln -s fifo.klx "$scratch/to-fifo.klx"
ln -s later/site.klx "$scratch/dangling.klx"
mkdir "$scratch/later"
for planted in fifo.klx:"it is a FIFO" folder.klx:"it is a directory" \
    to-fifo.klx:"it is a symbolic link to $scratch/fifo.klx, which is a FIFO"; do
    name=${planted%%:*} reason=${planted#*:}
    status=$(timeout 20 "$kelmotctl_program" session rewrite "$golden" "$scratch/$name" 2>"$scratch/err"; echo $?)
    check "rewrite over $name exits 66" test "$status" = 66
    check "rewrite over $name says why" grep -qxF "kelmotctl: cannot write $scratch/$name: $reason" "$scratch/err"
done
check "the FIFO is left" test -p "$scratch/fifo.klx"
check "the folder is left empty" test -z "$(ls -A "$scratch/folder.klx")"
check "rewrite through a dangling link exits 0" test "$(status_of "$kelmotctl" session rewrite "$golden" "$scratch/dangling.klx")" = 0
check "the link stays a link" test -L "$scratch/dangling.klx"
check "the file is made where it points" diff <(sed 's/timestamp="[0-9]*"//' "$scratch/out.klx") <(sed 's/timestamp="[0-9]*"//' "$scratch/later/site.klx")

# A report over the command's own session is refused before any gateway is contacted (the
# session's gateways are nowhere: a contact would show as a time-out, not as 64).
cp "$golden" "$scratch/site.klx"
ln -s site.klx "$scratch/current.klx"
for args in "diff $scratch/site.klx --report $scratch/site.klx" \
    "apply --dry-run $scratch/current.klx --report $scratch/site.klx"; do
    session=$(set -- $args; [ "$1" = apply ] && echo "$3" || echo "$2")
    timeout 60 "$kelmotctl_program" $args --timeout 1 >/dev/null 2>"$scratch/err"
    check "$args exits 64" test $? = 64
    check "$args says why" grep -qxF "kelmotctl: refusing to write the report over the session file $session" "$scratch/err"
    check "$args leaves the session" cmp -s "$golden" "$scratch/site.klx"
done

if [ -w /dev/full ]; then
    "$kelmotctl" session show "$golden" >/dev/full 2>/dev/null
    check "show into a full device exits 74" test $? = 74
fi

if grep -qE '(ERROR|SUMMARY): (Address|Leak|UndefinedBehavior)Sanitizer' "$scratch/all-stderr" 2>/dev/null; then
    echo "FAIL kelmotctl reported a sanitizer finding:"
    cat "$scratch/all-stderr"
    failures=$((failures + 1))
fi

exit $((failures > 0))
