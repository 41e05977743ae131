#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows installer under Wine, in a Wine prefix of its own: a silent per-user install puts the program, its
# uninstaller, the Chinese Start-menu entry and the uninstall entry in place; a silent uninstall takes them away and
# leaves the operator's database (configthis.mdb beside the program) where it was.
#   tests/windows/installer_under_wine.sh path/to/marvolen-<version>-setup.exe
set -euo pipefail
setup="$(realpath "$1")"
prefix="$(mktemp -d)"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
timeout 300 wineboot -i >/dev/null 2>&1
timeout 120 wine "$setup" /S
wineserver -w
user="$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
dir="$user/AppData/Local/Programs/marvolen"
link="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Marvolen工具.lnk"
[ -f "$dir/marvolen.exe" ] || fail "no marvolen.exe in $dir"
[ -f "$dir/uninstall.exe" ] || fail "no uninstaller in $dir"
[ -f "$link" ] || fail "no Start-menu entry $link"
grep -q 'Uninstall\\\\marvolen\]' "$prefix/user.reg" || fail "no uninstall entry in the registry"

echo "the operator's data" >"$dir/configthis.mdb"
timeout 120 wine "$dir/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once: wait until it has finished.
for _ in $(seq 1 60); do
    [ -f "$dir/marvolen.exe" ] || break
    sleep 1
done
wineserver -w
[ ! -f "$dir/marvolen.exe" ] || fail "marvolen.exe left after uninstall"
[ ! -f "$dir/uninstall.exe" ] || fail "uninstaller left after uninstall"
[ ! -f "$link" ] || fail "Start-menu entry left after uninstall"
! grep -q 'Uninstall\\\\marvolen\]' "$prefix/user.reg" || fail "uninstall entry left in the registry"
[ "$(cat "$dir/configthis.mdb")" = "the operator's data" ] || fail "the database was not kept"
echo "installer: install and uninstall under Wine as expected"
