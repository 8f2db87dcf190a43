#!/usr/bin/env bash
# Random programs run three ways for as long as asked, with a new seed each time: `vexlor run`, the
# executable the native way makes and the one the embedded way makes (under wine), compared as the
# differential tests compare them. Each difference is cut down to a small program, written with what
# differed to build/normal/random/findings (FOLDER.LANG.vx and FOLDER.log); the seed is printed first.
#   bash fuzz/random_programs.sh [SECONDS] [JOBS]       (defaults: 600 seconds, 2 jobs)
# Uses the normal build (scripts/test.sh makes it) and its wine session, started and stopped here.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-2}
build=$PWD/build/normal
cmake --build "$build" --target random_programs vexlor native_build embedded_build

wine_dir=$(sed -n 's/^VEXLOR_WINE_DIR:PATH=//p' "$build/CMakeCache.txt")
export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$wine_dir/home
export XDG_DATA_HOME=$wine_dir/home/data WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
bash cmake/wine_session.sh start
trap 'bash cmake/wine_session.sh stop' EXIT

"$build/tests/random/random_programs" fuzz --seconds "$seconds" --jobs "$jobs" \
  --findings "$build/random/findings" --work "$build/random/work" \
  --vexlor "$build/vexlor_cli/vexlor" --native-build "$build/vexlor_native/native_build" \
  --embedded-build "$build/vexlor_runner/tests/embedded_build" --wine "$WINE" \
  --native-script "$PWD/vexlor_native/tests/differential.cmake" \
  --embedded-script "$PWD/vexlor_runner/tests/differential.cmake"
