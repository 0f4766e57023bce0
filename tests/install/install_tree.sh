#!/usr/bin/env bash
# `cmake --install` of a build puts exactly the expected files under the prefix, and
# nothing outside it: the programs executable, the data not, the menu icons at the
# sizes their directories name, a valid menu entry, compressed man pages man finds and
# renders, and the copyright file and changelog Debian asks for.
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
for size in 16 22 24 32 48 64 128 256; do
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

# Debian policy: gzip -9 pages. A stored name or time stamp (gzip without -n) would
# make each build's package differ; the header's flags are byte 3, the time bytes 4-7.
for page in kelmot kelmotctl kelmot-gwemu; do
    gz=$top/share/man/man1/$page.1.gz
    [ -f "$gz" ] || continue
    if ! gzip -t "$gz" 2>/dev/null; then
        fail "$page.1.gz is not gzip data"
        continue
    fi
    [ "$(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ' | sed 's/^ //')" = "0 0 0 0 0" ] ||
        fail "$page.1.gz keeps a file name or time stamp (gzip -n)"
    [ "$(od -An -tu1 -j8 -N1 "$gz" | tr -d ' ')" = 2 ] || fail "$page.1.gz is not gzip -9"
    gzip -dc "$gz" | grep -q '^\.SH NAME' || fail "$page.1.gz does not hold a man page"
done
if command -v man >/dev/null; then
    for page in kelmot kelmotctl kelmot-gwemu; do
        found=$(MANPATH=$top/share/man man -w "$page" 2>/dev/null)
        [ "$found" = "$top/share/man/man1/$page.1.gz" ] || fail "man does not find $page in the prefix"
        rendered=$(MANWIDTH=80 man -l "$top/share/man/man1/$page.1.gz" 2>/dev/null)
        grep -q "^NAME" <<<"$rendered" || fail "man -l does not render $page.1.gz"
    done
fi

# The copyright file is in Debian's machine-readable format and carries LICENSE's text:
# the licence paragraph's lines lose their one-space indent and " ." becomes blank.
copyright=$top/share/doc/kelmot/copyright
licence=$(dirname "$0")/../../LICENSE
if [ -f "$copyright" ]; then
    head -n 1 "$copyright" |
        grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright does not start with the copyright-format Format line"
    for field in 'Upstream-Name: kelmot' 'Files: *' 'Copyright: 2026 The Kelmot authors' \
        'License: Expat'; do
        grep -qxF -- "$field" "$copyright" || fail "copyright lacks '$field'"
    done
    shipped=$(awk '/^License: Expat$/ { body = 1; next } body && /^ / { print } body && !/^ / { body = 0 }' \
        "$copyright" | sed 's/^ //; s/^\.$//')
    wanted=$(sed -n '/^Permission is hereby granted/,$p' "$licence")
    [ "$shipped" = "$wanted" ] || fail "copyright's licence text differs from LICENSE"
fi
changelog=$top/share/doc/kelmot/changelog.gz
if [ -f "$changelog" ]; then
    gzip -dc "$changelog" 2>/dev/null | head -n 1 | grep -q "^kelmot ($version) " ||
        fail "changelog.gz does not start with an entry for $version"
fi

for program in kelmot kelmotctl kelmot-gwemu; do
    [ -x "$top/bin/$program" ] || continue
    said=$(cd / && "$top/bin/$program" --version 2>&1)
    [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done

# The installed schema files are schemas, and their references to each other resolve there.
if [ -d "$top/share/kelmot/schemas" ] && /usr/bin/python3 -c 'import jsonschema' 2>/dev/null; then
    printf '{"schema":"kelmot/1","command":"search","answers":[]}' >"$tmp/search.json"
    /usr/bin/python3 "$(dirname "$0")/../schema/validate_json.py" \
        --schemas "$top/share/kelmot/schemas" "$tmp/search.json" >"$tmp/schemas.log" 2>&1 ||
        fail "the installed schemas do not check a search document: $(cat "$tmp/schemas.log")"
fi

if [ $failures -ne 0 ]; then
    echo "$failures problems; installed:"
    (cd "$destdir" && find . -type f | sort)
    exit 1
fi
echo "ok   $(find "$destdir" -type f | wc -l) files installed under $prefix, as expected"
