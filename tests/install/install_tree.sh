#!/usr/bin/env bash
# `cmake --install` of a build puts exactly the expected files under the prefix, and
# nothing outside it: the programs executable, the data not, the menu icons at the
# sizes their directories name, a valid menu entry, and man pages man finds.
#   install_tree.sh CMAKE BUILD_DIR VERSION
set -u
cmake=$1
build=$2
version=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# DESTDIR catches a rule with an absolute destination: it would land beside the prefix.
destdir=$tmp/root
prefix=/opt/kelmot
if ! DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    echo "FAIL cmake --install"
    cat "$tmp/install.log"
    exit 1
fi
top=$destdir$prefix
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

expected=$(grep -v '^#' "$(dirname "$0")/expected-files")
while read -r path kind; do
    [ -n "$path" ] || continue
    if [ ! -f "$top/$path" ]; then
        fail "$path is not installed"
    elif [ "$kind" = x ] && [ ! -x "$top/$path" ]; then
        fail "$path is not executable"
    elif [ "$kind" != x ] && [ -x "$top/$path" ]; then
        fail "$path is executable"
    fi
done <<<"$expected"

while IFS= read -r file; do
    case "$file" in
    "$top"/*)
        relative=${file#"$top"/}
        awk -v p="$relative" '$1 == p { found = 1 } END { exit !found }' <<<"$expected" ||
            fail "unexpected file $relative"
        ;;
    *) fail "installed outside the prefix: ${file#"$destdir"}" ;;
    esac
done < <(find "$destdir" \( -type f -o -type l \))

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48 64; do
    png=$top/share/icons/hicolor/${size}x${size}/apps/kelmot.png
    [ -f "$png" ] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "${size}x${size}/apps/kelmot.png is not a PNG"
    [ "$width x $height" = "$size x $size" ] ||
        fail "${size}x${size}/apps/kelmot.png is ${width}x${height}"
done

desktop=$top/share/applications/kelmot.desktop
if [ -f "$desktop" ]; then
    if command -v desktop-file-validate >/dev/null; then
        report=$(desktop-file-validate "$desktop" 2>&1) || fail "kelmot.desktop: $report"
        [ -z "$report" ] || fail "kelmot.desktop: $report"
    else
        echo "skip desktop-file-validate is missing (desktop-file-utils, scripts/deps)"
    fi
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    [ -x "$top/bin/$exec_name" ] || fail "kelmot.desktop starts '$exec_name', not an installed program"
    [ -f "$top/share/icons/hicolor/48x48/apps/$icon_name.png" ] ||
        fail "kelmot.desktop names the icon '$icon_name', which is not installed"
fi

if command -v man >/dev/null; then
    for page in kelmot kelmotctl kelmot-gwemu; do
        found=$(MANPATH=$top/share/man man -w "$page" 2>/dev/null)
        [ "$found" = "$top/share/man/man1/$page.1" ] || fail "man does not find $page in the prefix"
    done
fi

for program in kelmot kelmotctl kelmot-gwemu; do
    [ -x "$top/bin/$program" ] || continue
    said=$(cd / && "$top/bin/$program" --version 2>&1)
    [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done

if [ $failures -ne 0 ]; then
    echo "$failures problems; installed:"
    (cd "$destdir" && find . -type f | sort)
    exit 1
fi
echo "ok   $(find "$destdir" -type f | wc -l) files installed under $prefix, as expected"
