#!/usr/bin/env bash
# Random programs with a new seed each time, for as long as asked: run three ways (`vexlor run`, the
# executable the native way makes and the one the embedded way makes, under wine) and compared as the
# differential tests compare them, and translated (English to Japanese, Japanese to English, English to
# Japanese and back), each translation run by `vexlor run` beside its original and translated there and
# back again. Each difference is cut down to a small program, written with what differed to
# build/normal/random/findings (FOLDER.LANG.vx and FOLDER.log); the seed is printed first.
#   bash fuzz/random_programs.sh [SECONDS] [JOBS] [both|ways|translations]
#   (defaults: 600 seconds, 2 jobs, both; translations alone need no wine)
# Uses the normal build (scripts/test.sh makes it) and its wine session, started and stopped here.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-2}
what=${3:-both}
build=$PWD/build/normal
tools=(--findings "$build/random/findings" --work "$build/random/work" --vexlor "$build/vexlor_cli/vexlor")

if [ "$what" = translations ]; then
    cmake --build "$build" --target random_programs vexlor
    exec "$build/tests/random/random_programs" fuzz --seconds "$seconds" --jobs "$jobs" --only translations "${tools[@]}"
fi
case "$what" in
    both) only=() ;;
    ways) only=(--only ways) ;;
    *) echo "usage: bash fuzz/random_programs.sh [SECONDS] [JOBS] [both|ways|translations]" >&2; exit 2 ;;
esac
cmake --build "$build" --target random_programs vexlor native_build embedded_build

wine_dir=$(sed -n 's/^VEXLOR_WINE_DIR:PATH=//p' "$build/CMakeCache.txt")
export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$wine_dir/home
# wine through the build's script, which starts it in the one session (cmake/wine.cmake)
export XDG_DATA_HOME=$wine_dir/home/data WINE=$build/wine64 WINESERVER=/usr/lib/wine/wineserver
bash cmake/wine_session.sh start
trap 'bash cmake/wine_session.sh stop' EXIT

"$build/tests/random/random_programs" fuzz --seconds "$seconds" --jobs "$jobs" "${only[@]}" "${tools[@]}" \
  --native-build "$build/vexlor_native/native_build" \
  --embedded-build "$build/vexlor_runner/tests/embedded_build" --wine "$WINE" \
  --native-script "$PWD/vexlor_native/tests/differential.cmake" \
  --embedded-script "$PWD/vexlor_runner/tests/differential.cmake"
