#!/usr/bin/env bash
# The draft of a large file in the real window (window_drafts.h), under one virtual X server and one
# home: started with a program of 8.5 MB, a line is typed at its end as a person types; once a draft
# holds it the window is killed (SIGKILL). Started again with the same file, the line is offered and
# shown. Then checks that the screenshot is not blank.
#   window_drafts.sh STUDIO PNG_CHECKER SCREENSHOTS_FOLDER SCRATCH_HOME
set -euo pipefail
studio=$1 checker=$2 shots=$3 home=$4
if [ "${VEXLOR_DRAFTS_INSIDE:-}" != 1 ]; then
  rm -rf "$home"
  mkdir -p "$home/files" "$shots"
  rm -f "$shots/studio-window-large-draft.png"
  . "$(dirname "$0")/window_profile.sh" "$home"
  # 240,000 lines of a program: 8.5 MB.
  awk 'BEGIN { for (i = 0; i < 240000; i++) printf "say \"line %06d of a long program\"\n", i }' > "$home/files/large.vx"
  VEXLOR_DRAFTS_INSIDE=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
  "$checker" "$shots/studio-window-large-draft.png"
  exit 0
fi

status=0
"$studio" --drafts-test="kill:$shots" "$home/files/large.vx" || status=$?
if [ "$status" -ne $((128 + 9)) ]; then
  echo "drafts: FAIL the part kill ended with status $status" >&2
  exit 1
fi
"$studio" --drafts-test="offered:$shots" "$home/files/large.vx"
