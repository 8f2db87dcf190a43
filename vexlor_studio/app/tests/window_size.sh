#!/usr/bin/env bash
# The studio window opens at 1280 × 820, or as large as the screen's work area where that is smaller,
# never below its smallest size, and its file dialogs (open and save) fit on the screen: started on each
# screen of one virtual X server (screens of several sizes), it reports the sizes the display gave them.
#   window_size.sh STUDIO SCRATCH_HOME
set -euo pipefail
studio=$1 home=$2
cases=(1920x1080:1280x820 1280x800:1280x800 1024x600:1024x600 1200x900:1200x820 700x480:760x520)
if [ "${3:-}" = "--on-screens" ]; then
  status=0
  for i in "${!cases[@]}"; do
    screen=${cases[$i]%%:*} expected=${cases[$i]#*:}
    report=$(DISPLAY="$DISPLAY.$i" timeout 60 "$studio" --report-size 2>/dev/null || true)
    got=$(grep '^window ' <<<"$report" || true)
    if [ "$got" = "window $expected" ]; then
      echo "screen $screen: $got"
    else
      echo "screen $screen: expected window $expected, got '${got}'"
      status=1
    fi
    for dialog in "open dialog" "save dialog"; do
      size=$(sed -n "s/^$dialog \([0-9]*x[0-9]*\)$/\1/p" <<<"$report")
      if [ -n "$size" ] && [ "${size%x*}" -le "${screen%x*}" ] && [ "${size#*x}" -le "${screen#*x}" ]; then
        echo "screen $screen: $dialog $size"
      else
        echo "screen $screen: the $dialog does not fit on the screen: '${size:-not shown}'"
        status=1
      fi
    done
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
