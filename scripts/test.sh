#!/usr/bin/env bash
# Every test: the Windows cross build of the core and the console runner (with a small program linked
# against the core, so that an operation without a Windows definition fails here), a normal build, a
# sanitizer build (ASan + UBSan, halting on the first report) and a thread-sanitizer build of the studio
# back end's tests (only they and what they need). The Linux builds carry the runner that the cross
# build made, rather than cross-building it again, and share one wine prefix for the tests that run
# Windows programs. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== Windows cross build of the core and the console runner"
cmake -S . -B build/mingw -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLOR_CORE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build build/mingw -j "$jobs"
shared=(-DVEXLOR_RUNNER_IMAGE="$PWD/build/mingw/vexlor_runner/vexlor_runner.exe" -DVEXLOR_WINE_DIR="$PWD/build/wine")

echo "== normal build"
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${shared[@]}"
cmake --build build/normal -j "$jobs"
ctest --test-dir build/normal -j "$jobs" --output-on-failure

echo "== studio page (node tests; the samples run through the vexlor command just built, the colouring is held to its lexer)"
(cd vexlor_studio/page && npm ci --prefer-offline --no-audit --no-fund --loglevel=error \
  && VEXLOR="$PWD/../../build/normal/vexlor_cli/vexlor" \
     VEXLOR_LEX_DUMP="$PWD/../../build/normal/vexlor_core/tests/vexlor_lex_dump" npm test --silent)

echo "== studio page end to end (Chromium with the real back end through vexlor-studio-bridge)"
(cd vexlor_studio/page \
  && VEXLOR_STUDIO_BRIDGE="$PWD/../../build/normal/vexlor_studio/backend/vexlor-studio-bridge" \
     VEXLOR_SCREENSHOTS="$PWD/../../build/normal/screenshots" npm run --silent e2e)

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXLOR_SANITIZE=ON "${shared[@]}"
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== thread-sanitizer build of the studio back end's tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXLOR_TSAN=ON "${shared[@]}"
cmake --build build/tsan -j "$jobs" --target studio_backend_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -L studio_backend -j "$jobs" --output-on-failure

echo "== fuzzing the checker for 60 seconds and each reader of outside input for 20"
bash fuzz/run.sh 60
echo "== all tests passed"
