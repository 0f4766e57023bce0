#!/usr/bin/env bash
# keyring.sh KELMOT_EXE
# A clear-text FTP password in the registry moves into the Credential Manager when
# kelmot.exe starts: afterwards the registry value is gone, Wine's credential store names
# the credential, and the password is nowhere in the prefix's registry files in clear.
set -euo pipefail
exe=$1
: "${WINEPREFIX:?the Wine prefix must be set}"
here=$(cd "$(dirname "$0")" && pwd)
settings='HKCU\Software\Brackwell Technology Inc.\Kelmot'
planted="planted-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

# The prefix serves the other tests too: neither copy of the password outlives this one.
cleanup() {
    wine reg delete "$settings" /v UPDATE_FTP_PASSWORD /f >/dev/null 2>&1 || true
    wine reg delete 'HKCU\Software\Wine\Credential Manager\Generic: Kelmot/UPDATE_FTP_PASSWORD' \
        /f >/dev/null 2>&1 || true
    timeout 60 wineserver -w || true
}
trap cleanup EXIT

timeout 60 wineserver -w || true
wine reg add "$settings" /v UPDATE_FTP_PASSWORD /d "$planted" /f >/dev/null
timeout 60 wineserver -w || true
if ! grep -qF "$planted" "$WINEPREFIX/user.reg"; then
    echo "the planted password did not reach the registry" >&2
    exit 1
fi

"$here/self-check.sh" "$exe" >/dev/null

status=0
if wine reg query "$settings" /v UPDATE_FTP_PASSWORD >/dev/null 2>&1; then
    echo "the registry still holds the FTP password" >&2
    status=1
fi
if ! wine reg query 'HKCU\Software\Wine\Credential Manager' /s 2>/dev/null |
    tr -d '\r' | grep -qF 'Kelmot/UPDATE_FTP_PASSWORD'; then
    echo "the Credential Manager holds no Kelmot/UPDATE_FTP_PASSWORD" >&2
    status=1
fi
timeout 60 wineserver -w || true
if grep -rlF "$planted" "$WINEPREFIX"/*.reg >&2; then
    echo "the FTP password is in the prefix's registry files in clear" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "the FTP password moved from the registry into the Credential Manager"
exit "$status"
