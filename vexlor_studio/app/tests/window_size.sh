#!/usr/bin/env bash
# The studio window opens at 1280 × 820, or as large as the screen's work area where that is smaller,
# never below its smallest size: started on each screen of one virtual X server (screens of several
# sizes), it reports the size the display gave it.
#   window_size.sh STUDIO SCRATCH_HOME
set -euo pipefail
studio=$1 home=$2
cases=(1920x1080:1280x820 1024x600:1024x600 1200x900:1200x820 700x480:760x520)
if [ "${3:-}" = "--on-screens" ]; then
  status=0
  for i in "${!cases[@]}"; do
    screen=${cases[$i]%%:*} expected=${cases[$i]#*:}
    got=$(DISPLAY="$DISPLAY.$i" timeout 60 "$studio" --report-size 2>/dev/null | grep '^window ' || true)
    if [ "$got" = "window $expected" ]; then
      echo "screen $screen: $got"
    else
      echo "screen $screen: expected window $expected, got '${got}'"
      status=1
    fi
  done
  exit $status
fi
rm -rf "$home"
mkdir -p "$home"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
export NO_AT_BRIDGE=1
screens=()
for i in "${!cases[@]}"; do screens+=(-screen "$i" "${cases[$i]%%:*}x24"); done
xvfb-run -a -s "${screens[*]}" bash "$0" "$studio" "$home" --on-screens
