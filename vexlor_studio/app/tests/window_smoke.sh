#!/usr/bin/env bash
# Starts the real studio window under a virtual X server and lets it prove its shell (window_smoke.h):
# the embedded page loads, a program's events come through in order, the page's rules hold, the close
# request goes through the page. Then checks that the screenshot it saved is not blank.
#   window_smoke.sh STUDIO PNG_CHECKER SCREENSHOT.png SCRATCH_HOME
set -euo pipefail
studio=$1 checker=$2 png=$3 home=$4
rm -rf "$home" "$png"
mkdir -p "$home"
# A fresh profile: the page's local storage and WebKit's caches stay inside the build.
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
export NO_AT_BRIDGE=1
# In the sanitizer build: what the system's libraries keep until exit is theirs, not a leak of ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/window_leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="suppressions=$(dirname "$0")/window_ubsan.supp:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Stacks of allocations unwound through the system's libraries (built without frame pointers), so that
# the suppressions see where an allocation came from, not only the allocator it went through; twelve
# frames reach a library's initializer and cost a third of whole stacks.
export ASAN_OPTIONS="fast_unwind_on_malloc=0:malloc_context_size=12${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
xvfb-run -a -s "-screen 0 1920x1080x24" "$studio" --smoke-test="$png"
"$checker" "$png"
