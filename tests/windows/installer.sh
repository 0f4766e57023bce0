#!/usr/bin/env bash
# installer.sh BUILD VERSION
# The installer that cpack made in BUILD, under Wine: a silent install puts the programs,
# icon, help book, licence and uninstaller in the chosen folder with a Start menu entry and
# an entry in the uninstall list, and the installed window passes its self-check; the
# uninstaller then removes all of it. The zip beside the installer holds the same programs.
set -euo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
setup=$build/kelmot-$version-setup.exe
zip=$build/kelmot-$version-windows.zip
: "${WINEPREFIX:?the Wine prefix must be set}"
if [ ! -f "$setup" ] || [ ! -f "$zip" ]; then
    echo "no installer or zip in $build: run cpack there first" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$WINEPREFIX/drive_c
folder=$drive/KelmotTest
windows_folder='C:\KelmotTest'
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelmot'
failed=0

# check NAME COMMAND...: one line of the report.
check() {
    local name=$1
    shift
    if "$@"; then
        echo "ok      $name"
    else
        echo "FAILED  $name"
        failed=1
    fi
}
menu_entries() {
    find "$drive" -path '*Start Menu*' -path '*Kelmot*' -name '*.lnk' 2>/dev/null
}
has_menu_entry() { menu_entries | grep -q '/Kelmot\.lnk$'; }
has_no_menu_entry() { [ -z "$(menu_entries)" ]; }
registered() { wine reg query "$key" >/dev/null 2>&1; }
unregistered() { ! registered; }
installed() { [ -s "$folder/$1" ]; }
removed() { [ ! -e "$folder" ]; }
ctl_runs() {
    timeout 60 wine "$folder/kelmotctl.exe" --version | tr -d '\r' | grep -qx "kelmotctl $version"
}
window_checks() {
    "$here/self-check.sh" "$windows_folder\\kelmot.exe" "$windows_folder\\GFX" >"$work/self-check" 2>&1 ||
        { sed 's/^/    /' "$work/self-check"; return 1; }
}
zip_holds() { grep -qxF "kelmot-$version-windows/$1" "$work/zip-listing"; }

# A run before this one that stopped half way may have left an installation.
if [ -f "$folder/Uninstall.exe" ]; then
    timeout 120 wine "$folder/Uninstall.exe" /S "_?=$windows_folder" >/dev/null 2>&1 || true
fi
rm -rf "$folder"

# NSIS takes the folder only as the last argument, written /D=... without quotes.
timeout 300 wine "$setup" /S "/D=$windows_folder" >/dev/null 2>&1
for file in kelmot.exe kelmotctl.exe GFX/bkt_logo64.ico GFX/kelmot.svg Help/kelmotHelp.htb LICENSE.txt \
    Uninstall.exe; do
    check "installed $file" installed "$file"
done
check "a Start menu entry for the window" has_menu_entry
check "an entry in the uninstall list" registered
check "the installed kelmotctl.exe runs" ctl_runs
check "the installed window finds its icon and help book beside it" window_checks

cmake -E tar tf "$zip" >"$work/zip-listing"
for file in kelmot.exe kelmotctl.exe GFX/bkt_logo64.ico GFX/kelmot.svg Help/kelmotHelp.htb LICENSE.txt; do
    check "the zip holds $file" zip_holds "$file"
done

# Without _?= the uninstaller copies itself away and runs from there, so that it can remove
# its own folder; it goes on after wine has returned.
timeout 120 wine "$folder/Uninstall.exe" /S >/dev/null 2>&1 || true
for _ in $(seq 240); do
    removed && break
    sleep 0.5
done
check "the uninstaller removed the folder" removed
check "the uninstaller removed the Start menu entries" has_no_menu_entry
check "the uninstaller removed the uninstall entry" unregistered
[ "$failed" = 0 ]
