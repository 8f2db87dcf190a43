#!/usr/bin/env bash
# Starts the real studio window under a virtual X server with an empty program file and lets it type
# every program of PROGRAMS into it as a user does, saving each (window_smoke.h); then checks that the
# screenshot it saved is not blank.
#   window_typing.sh STUDIO PNG_CHECKER SCREENSHOT.png SCRATCH_HOME PROGRAMS
set -euo pipefail
studio=$1 checker=$2 png=$3 home=$4 programs=$5
rm -rf "$home" "$png"
mkdir -p "$home"
# A fresh profile: the page's local storage and WebKit's caches stay inside the build.
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
export NO_AT_BRIDGE=1
export LSAN_OPTIONS="suppressions=$(dirname "$0")/window_leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0:malloc_context_size=12${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
: > "$home/typed.vx"
# The smallest screen, so the smallest window: every key repaints most of the window (the line typed
# and the status bar's count at its far corner), and a key costs the web process about half as much
# as in the window of a large screen.
xvfb-run -a -s "-screen 0 800x600x24" "$studio" --typing-test="$png" --typing-programs="$programs" "$home/typed.vx"
"$checker" "$png"
