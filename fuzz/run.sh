#!/usr/bin/env bash
# Builds the fuzz targets with clang and fuzzes the checker for SECONDS (default 60). New inputs go to
# build/fuzz/corpus; the committed seeds and the inputs of past findings are read first, so a finding
# that comes back fails at once. Any crash, hang or sanitizer report ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/fuzz -j "$(nproc)"
mkdir -p build/fuzz/corpus build/fuzz/findings
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build/fuzz/check_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 \
  build/fuzz/corpus fuzz/corpus/check fuzz/regressions/check
