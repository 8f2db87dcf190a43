#!/usr/bin/env bash
# Builds the fuzz targets with clang and fuzzes what comes from outside: the checker (program text),
# the JSON and CSV readers (files), the HTML reader with the page properties (web pages) and the
# number reader (typed answers and cells).
#   bash fuzz/run.sh [SECONDS] [TARGET...]
# Without targets: the checker for SECONDS (default 60) and each other target for a third of it.
# With targets (check, json, csv, html, number): each of them for SECONDS.
# With VEXLOR_FUZZ_BUILD set to a clang sanitizer build of the project (cmake -DVEXLOR_SANITIZE=ON),
# the targets that build made are fuzzed; otherwise they are built here, in build/fuzz.
# New inputs go to BUILD/corpus/TARGET; the committed seeds and the inputs of past findings
# (fuzz/regressions/TARGET) are read first, so a finding that comes back fails at once. Any crash,
# hang or sanitizer report ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${VEXLOR_FUZZ_BUILD:-}
if [ -z "$build" ]; then
  build=build/fuzz
  # Optimized as the fuzzing engine advises, with line tables for the reports.
  cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
  cmake --build "$build" -j "$(nproc)"
fi

fuzz() {  # TARGET SECONDS MAX_LEN
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/findings"
  local inputs=("$build/corpus/$target" "fuzz/corpus/$target")
  if [ -d "fuzz/regressions/$target" ]; then inputs+=("fuzz/regressions/$target"); fi
  echo "== fuzzing $target for $2 seconds"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/${target}_fuzz" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 -max_len="$3" \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "${inputs[@]}"
}

max_len() { if [ "$1" = check ]; then echo 4096; else echo 16384; fi; }

if [ $# -gt 0 ]; then
  for target in "$@"; do fuzz "$target" "$seconds" "$(max_len "$target")"; done
else
  fuzz check "$seconds" 4096
  others=$(( seconds / 3 > 10 ? seconds / 3 : 10 ))
  for target in json csv html number; do fuzz "$target" "$others" 16384; done
fi
