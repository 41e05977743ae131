# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash

# Sourced by the build and test scripts, to tell how long each of their parts took.
#   timed NAME COMMAND...   runs the command and notes how long it took; a command that fails stops the script as
#                           any would (set -e), and timings_report then names it with the time it ran
#   timings_note NAME TEXT  notes a part that took no time of its own ("cached")
#   timings_report          prints the notes and the total since the file was sourced
timings=()
timings_started_at=$SECONDS
timings_running=""
timings_running_since=0
timed() {
    local name="$1" t0=$SECONDS
    shift
    timings_running="$name"
    timings_running_since=$t0
    "$@"
    timings_running=""
    timings+=("$(printf '%-34s %5d s' "$name" $((SECONDS - t0)))")
}
timings_note() { timings+=("$(printf '%-34s %s' "$1" "$2")"); }
timings_report() {
    [ "${#timings[@]}" -eq 0 ] || printf '%s\n' "${timings[@]}"
    [ -z "$timings_running" ] || printf '%-34s %5d s (failed)\n' "$timings_running" $((SECONDS - timings_running_since))
    printf '%-34s %5d s\n' total $((SECONDS - timings_started_at))
}
