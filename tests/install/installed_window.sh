#!/usr/bin/env bash
# An installed kelmot, started from a working directory of its own as a desktop menu
# would, shows its window and finds its icon and help book beside its executable (a
# prefix it was not built for), and `kelmot --self-check` fails when one is missing.
#   installed_window.sh CMAKE BUILD_DIR XVFB_WRAPPER BUILT_IN_DATA_DIR
set -u
cmake=$1
build=$2
xvfb=$3
built_in=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    echo "FAIL cmake --install"
    cat "$tmp/install.log"
    exit 1
fi
data=$prefix/share/kelmot
icon=$data/GFX/bkt_logo64.ico
book=$data/Help/kelmotHelp.htb
# Its own home, so the check neither reads nor writes the settings of whoever runs it.
mkdir -p "$tmp/home" "$tmp/elsewhere"
failures=0

# check NAME STATUS EXPECTED_LINE...: runs the self-check and compares
check() {
    local name=$1 want=$2
    shift 2
    local output status
    output=$(cd "$tmp/elsewhere" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config \
        timeout 120 "$xvfb" "$prefix/bin/kelmot" --self-check 2>"$tmp/stderr")
    status=$?
    local bad=0
    [ "$status" = "$want" ] || bad=1
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$output" || bad=1
    done
    if [ $bad -ne 0 ]; then
        echo "FAIL $name: exit $status (want $want), output:"
        echo "$output"
        echo "wanted lines:"
        printf '    %s\n' "$@"
        echo "stderr:"
        tail -n 20 "$tmp/stderr"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "installed in $prefix, started elsewhere" 0 \
    "icon: $icon" "help book: $book" "settings: $tmp/home/.config/Kelmot.conf" \
    "window: shown" "self-check passed"
[ -s "$tmp/home/.config/Kelmot.conf" ] && grep -q Probe "$tmp/home/.config/Kelmot.conf" &&
    { echo "FAIL the self-check left its probe in the settings"; failures=$((failures + 1)); }

# A settings folder that cannot be written (the check runs as root in CI, where modes do
# not stop it, so the folder is a file instead).
mv "$tmp/home/.config" "$tmp/home/config.saved"
touch "$tmp/home/.config"
check "settings that cannot be written" 1 \
    "settings: $tmp/home/.config/Kelmot.conf cannot be written" "self-check failed"
rm "$tmp/home/.config"
mv "$tmp/home/config.saved" "$tmp/home/.config"

mkdir -p "$tmp/elsewhere/GFX"
cp "$icon" "$tmp/elsewhere/GFX/"
check "a copy in the working directory comes first" 0 \
    "icon: $tmp/elsewhere/GFX/bkt_logo64.ico" "help book: $book" "self-check passed"
rm -rf "$tmp/elsewhere/GFX"

# The build's own data directory would stand in for a missing file.
if [ -e "$built_in/GFX/bkt_logo64.ico" ] || [ -e "$built_in/Help/kelmotHelp.htb" ]; then
    echo "skip missing-file cases: $built_in is installed on this machine"
else
    mv "$book" "$tmp/book"
    check "no help book" 1 "icon: $icon" "help book: Help/kelmotHelp.htb not found" \
        "window: shown" "self-check failed"
    printf 'not a zip archive\n' >"$book"
    check "a help book that is no book" 1 "help book: $book cannot be read" "self-check failed"
    mv -f "$tmp/book" "$book"

    mv "$icon" "$tmp/icon"
    check "no icon" 1 "icon: GFX/bkt_logo64.ico not found" "help book: $book" \
        "self-check failed"
    mv "$tmp/icon" "$icon"
fi

[ $failures -eq 0 ] || exit 1
