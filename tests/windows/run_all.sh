#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows build's tests under Wine, from one command: the static libraries of scripts/windows (built once, then
# cached), the unit and widget tests and the program cross-built (preset windows-tests), then CTest on a virtual X
# display: every test program under Wine through wine_run.sh, and the real marvolen.exe under Wine (test_wine_*.py:
# window, clipboard both ways, global key, area import and --check-server against the loopback TDS server).
#   tests/windows/run_all.sh [ctest arguments...]
# Prints how long each part took. Environment as for scripts/windows (MARVOLEN_WINDOWS_CACHE, MARVOLEN_WINDOWS_JOBS).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
jobs="${MARVOLEN_WINDOWS_JOBS:-2}"
source "$root/scripts/lib/timings.sh"
trap timings_report EXIT

# The libraries (and the packages, Wine included): scripts/windows says where it keeps them.
libs_log="$(mktemp)"
timed "libraries (scripts/windows)" scripts/windows libs > >(tee "$libs_log")
wait $!
prefix="$(sed -n 's/^Libraries: \([^ ]*\) (.*/\1/p' "$libs_log" | tail -n 1)"
rm -f "$libs_log"
[ -d "$prefix/qt" ] || {
    echo "scripts/windows named no library folder with a Qt in it" >&2
    exit 1
}

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# A build folder configured against another library folder keeps that folder's Qt in its cache whatever the prefix
# path says: it is configured afresh.
fresh=()
grep -qsF "Qt6_DIR:PATH=$prefix/qt/" build-windows-tests/CMakeCache.txt || fresh=(--fresh)
timed "configure (windows-tests)" nice -n 19 cmake --preset windows-tests "${fresh[@]}" "${launcher[@]}" \
    -DCMAKE_PREFIX_PATH="$prefix/qt;$prefix/sqlite" >/dev/null
timed "build (tests and program)" nice -n 19 cmake --build --preset windows-tests -j "$jobs"
# One display for Wine's own use by the test programs (they draw offscreen); the scenarios start their own.
timed "tests under Wine" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --preset windows-tests "$@"
