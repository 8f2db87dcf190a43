#!/usr/bin/env bash
# A line of output longer than a piece of the pane in the real window (window_output.h), under a
# virtual X server: shown as one line, and copied with Ctrl+A and Ctrl+C as printed. Then checks that
# the screenshot is not blank.
#   window_output.sh STUDIO PNG_CHECKER SCREENSHOTS_FOLDER SCRATCH_HOME
set -euo pipefail
studio=$1 checker=$2 shots=$3 home=$4
rm -rf "$home"
mkdir -p "$home" "$shots"
rm -f "$shots/studio-window-long-line-joined.png"
. "$(dirname "$0")/window_profile.sh" "$home"
xvfb-run -a -s "-screen 0 1280x800x24" "$studio" --output-test="$shots"
"$checker" "$shots/studio-window-long-line-joined.png"
