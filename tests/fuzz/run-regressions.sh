#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a fuzzer once over every input kept in a folder; an empty folder passes.
fuzzer="$1"
dir="$2"
set -- "$dir"/*
[ -e "$1" ] || exit 0
exec "$fuzzer" "$@"
