#!/usr/bin/env bash
# A user's day with files in the real window (window_files.h), under one virtual X server and one
# home, so that each start of the studio finds what the ones before it left: a file changed outside
# while it shows, a window killed with unsaved work and started again with the same file, killed after
# an untitled program and started with another file, two windows on one file and a third on another
# killed together, a start after that, and a file no one may write saved; then keys typed on as
# questions come up and as rewrites are made. Then checks that each screenshot is not blank.
#   window_files.sh STUDIO PNG_CHECKER SCREENSHOTS_FOLDER SCRATCH_HOME
set -euo pipefail
studio=$1 checker=$2 shots=$3 home=$4
if [ "${VEXLOR_FILES_INSIDE:-}" != 1 ]; then
  rm -rf "$home"
  mkdir -p "$home/files" "$shots"
  rm -f "$shots"/studio-window-{outside,kept-draft,kept,two-windows,both,save-failed,read-only,read-only-en,typed-on,reloaded,rewritten}.png
  # A fresh profile: the page's local storage, the drafts and WebKit's caches stay inside the build.
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
  export NO_AT_BRIDGE=1
  export LSAN_OPTIONS="suppressions=$(dirname "$0")/window_leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="suppressions=$(dirname "$0")/window_ubsan.supp:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  export ASAN_OPTIONS="fast_unwind_on_malloc=0:malloc_context_size=12${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  # A file from Windows: a byte-order mark and CR LF line ends.
  printf '\xEF\xBB\xBFsay "one"\r\nsay "two"\r\n' > "$home/files/a.vx"
  printf 'say "b"\n' > "$home/files/b.vx"
  # Mixed line ends: CR LF but on line 3.
  printf 'say "one"\r\nsay "two"\r\nsay "three"\nsay "four"\r\n' > "$home/files/c.vx"
  # A file no one may write (the one who runs the test, root too, is refused its save).
  printf 'say "kept"\n' > "$home/files/read-only.vx"
  chmod 444 "$home/files/read-only.vx"
  # A file whose question comes up as the user types on, with the texts another program gives it
  # (FILE.theirs-first, then FILE.theirs); and a program of 30,000 lines to rewrite.
  printf 'say "small"\n' > "$home/files/small.vx"
  printf 'say "small v1 from outside"\n' > "$home/files/small.vx.theirs-first"
  printf 'say "small v2 from outside"\nand more\n' > "$home/files/small.vx.theirs"
  awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "repeat 1\nsay \"line %d\"\nend\n", i }' > "$home/files/blocks.vx"
  VEXLOR_FILES_INSIDE=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
  for png in "$shots"/studio-window-{outside,kept-draft,kept,two-windows,both,save-failed,read-only,read-only-en,typed-on,reloaded,rewritten}.png; do "$checker" "$png"; done
  exit 0
fi

files="$home/files"
killed=$((128 + 9))
# One part (window_files.h); PART killed: it must have ended by SIGKILL, after all its checks held.
part() {
  local name=$1 end=$2 status=0
  shift 2
  "$studio" --files-test="$name:$shots" "$@" || status=$?
  if [ "$end" = killed ] && [ "$status" -eq "$killed" ]; then return 0; fi
  if [ "$end" = closed ] && [ "$status" -eq 0 ]; then return 0; fi
  echo "files: FAIL the part $name ended with status $status" >&2
  return 1
}

part outside killed "$files/a.vx"
part same killed "$files/a.vx"
# Three windows: "two" and "three" start once "one" has taken over what the killed window left.
part one killed "$files/b.vx" & one=$!
for _ in $(seq 600); do [ -e "$home/flag-one-started" ] || [ ! -d "/proc/$one" ] && break; sleep 0.1; done
part two killed "$files/b.vx" & two=$!
part three killed "$files/c.vx" & three=$!
wait "$one"
wait "$two"
wait "$three"
part both closed
part typed-on killed "$files/small.vx"
part rewrites killed "$files/blocks.vx"
# Last: it leaves the page in English.
part read-only closed "$files/read-only.vx"
