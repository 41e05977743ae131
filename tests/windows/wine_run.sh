#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a Windows program under Wine on the X display in DISPLAY (an Xvfb of the caller's), in a Wine prefix of its own
# that goes when the program ends; the program's exit status is this script's. The Windows test build (preset
# windows-tests) names it as CMAKE_CROSSCOMPILING_EMULATOR, so CTest runs every test program through it.
#   tests/windows/wine_run.sh [--prefix DIR] program.exe [arguments...]
# --prefix DIR: the prefix is DIR, made from the template unless it is there already, and left in place: several
# programs then share one Windows session (their windows, clipboard and hot keys), and the caller ends it with
# "WINEPREFIX=DIR wineserver -k" and removes DIR. QT_* variables reach them as they were when DIR was made.
# Environment: DISPLAY (required); MARVOLEN_WINE_TIMEOUT, seconds before the program is stopped (default 280, below
# CTest's 300, so that the prefix is still cleared away); MARVOLEN_WINE_TEMPLATES (default ~/.cache/marvolen-wine).
#
# wineboot makes a prefix in ~15 s and 700 MB. It runs once per Wine version, into a template; each run then gets a
# copy of the template in which the files Wine and programs only read (DLLs, EXEs, the code pages) are hard links and
# everything Wine may rewrite in place (the registry, win.ini, the INF caches) is a copy of its own.
set -euo pipefail
shared_prefix=
if [ "${1:-}" = --prefix ] && [ $# -ge 2 ]; then
    shared_prefix="$2"
    shift 2
fi
if [ $# -lt 1 ]; then
    echo "usage: wine_run.sh [--prefix DIR] program.exe [arguments...]" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "wine_run.sh: no DISPLAY: run it on an X display of its own (e.g. under xvfb-run -a)" >&2
    exit 2
fi
# No debug channels; no Mono or Gecko installer, and no menu entries or file types written into the host's desktop.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset WINEARCH WINELOADER WINESERVER

wine_version="$(wine --version)"
templates="${MARVOLEN_WINE_TEMPLATES:-${XDG_CACHE_HOME:-$HOME/.cache}/marvolen-wine}"
# The recipe's own number goes into the name: a changed recipe makes a new template.
template="$templates/$(echo "$wine_version recipe 2" | sha256sum | cut -c1-16)"

make_template() {
    local building="$template.building"
    rm -rf "$building"
    mkdir -p "$building"
    WINEPREFIX="$building" timeout 300 wineboot -i >/dev/null 2>&1
    # Qt 6 is made for Windows 10 and later; Wine's prefix says Windows 7 unless told.
    WINEPREFIX="$building" timeout 120 winecfg -v win10 >/dev/null 2>&1
    # A program that crashes ends with a backtrace on the terminal instead of waiting for someone to close
    # winedbg's dialog on the display.
    WINEPREFIX="$building" timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
        /d 0 /f >/dev/null 2>&1
    WINEPREFIX="$building" wineserver -w
    echo "$wine_version" >"$building/.marvolen-template"
    mv "$building" "$template"
}
if [ ! -f "$template/.marvolen-template" ]; then
    mkdir -p "$templates"
    # Two tests starting at once make it once: the second waits for the first.
    exec 8>"$template.lock"
    flock 8
    [ -f "$template/.marvolen-template" ] || make_template
    exec 8>&-
fi

# Wine leaves the host's QT_* variables out of a Windows program's environment (they are meant for the host's own
# Qt). Those given to this script are for the Windows program (QT_QPA_PLATFORM=offscreen for the widget tests, say):
# they go into the new prefix's user environment (HKCU\Environment), which Wine hands to the programs it starts.
pass_qt_variables() {
    local name value added=""
    for name in $(compgen -e | grep '^QT_' || true); do
        value="${!name}"
        value="${value//\\/\\\\}"
        added+="\"$name\"=\"${value//\"/\\\"}\""$'\n'
    done
    [ -n "$added" ] || return 0
    # Through the environment, not awk -v, which would take the backslashes as escapes.
    added="$added" awk '
        { print }
        /^\[Environment\]/ { inside = 1; next }
        inside && /^#time=/ { printf "%s", ENVIRON["added"]; inside = 0; done = 1 }
        END { if (!done) printf "\n[Environment]\n%s", ENVIRON["added"] }' "$1/user.reg" >"$1/user.reg.new"
    mv "$1/user.reg.new" "$1/user.reg"
}
copy_template() {
    cp -al "$template/." "$1/"
    find "$1" -type f ! -iregex '.*\.\(dll\|exe\|drv\|sys\|nls\|ocx\|cpl\|acm\|tlb\|ax\|ds\|com\|msstyles\)' \
        ! -name '.marvolen-*' -print0 |
        while IFS= read -r -d '' file; do
            cp -p --remove-destination "$template/${file#"$1"/}" "$file"
        done
    pass_qt_variables "$1"
    touch "$1/.marvolen-copied"
}
if [ -n "$shared_prefix" ]; then
    prefix="$shared_prefix"
    mkdir -p "$prefix"
    exec 8>>"$prefix/.marvolen-lock"
    flock 8
    [ -f "$prefix/.marvolen-copied" ] || copy_template "$prefix"
    exec 8>&-
else
    # Not under /tmp: Windows programs judge a folder by its access list, and Wine shows /tmp as one that everyone
    # may write, which no folder above a Windows profile is.
    mkdir -p "$templates/runs"
    prefix="$(mktemp -d "$templates/runs/XXXXXX")"
    cleanup() {
        WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
        rm -rf "$prefix"
    }
    trap cleanup EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    copy_template "$prefix"
fi
export WINEPREFIX="$prefix"

status=0
# In this script's process group (--foreground), so that whoever ends the group ends the Windows program too.
timeout --foreground --kill-after=10 "${MARVOLEN_WINE_TIMEOUT:-280}" wine "$@" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine_run.sh: $1 did not end within ${MARVOLEN_WINE_TIMEOUT:-280} s and was stopped" >&2
fi
exit "$status"
