# Sourced by the tests of the real window: a fresh profile in HOME_FOLDER (the page's local storage,
# the drafts and WebKit's caches stay inside the build), and the sanitizer build's settings.
#   . window_profile.sh HOME_FOLDER
export HOME="$1" XDG_DATA_HOME="$1/data" XDG_CACHE_HOME="$1/cache" XDG_CONFIG_HOME="$1/config"
export NO_AT_BRIDGE=1
window_tests="$(dirname "${BASH_SOURCE[0]}")"
# In the sanitizer build: what the system's libraries keep until exit is theirs, not a leak of ours.
export LSAN_OPTIONS="suppressions=$window_tests/window_leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="suppressions=$window_tests/window_ubsan.supp:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Stacks of allocations unwound through the system's libraries, as window_smoke.sh says.
export ASAN_OPTIONS="fast_unwind_on_malloc=0:malloc_context_size=12${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
