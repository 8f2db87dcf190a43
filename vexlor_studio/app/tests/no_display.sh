#!/usr/bin/env bash
# Without a display the studio says so in one line on standard error and exits with 101.
#   no_display.sh STUDIO
set -uo pipefail
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$1" >"$out" 2>"$err"
status=$?
cat "$err"
[ "$status" -eq 101 ] || { echo "expected exit status 101, got $status"; exit 1; }
[ ! -s "$out" ] || { echo "expected nothing on standard output"; exit 1; }
[ "$(wc -l <"$err")" -eq 1 ] || { echo "expected exactly one line on standard error"; exit 1; }
grep -q '^Vexlor Studio を起動できませんでした: ' "$err" || { echo "unexpected text"; exit 1; }
echo "one line, exit 101"
