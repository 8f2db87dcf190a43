#!/usr/bin/env bash
# Every test, each configuration built once and shared by every stage that needs it:
# - the normal build (the README's Release build: optimized, without debug information, which no test
#   reads), with the Windows cross build of the core and the console runner inside it (with a small
#   program linked against the core, so that an operation without a Windows definition fails here),
#   and all its tests;
# - the studio page's node tests and its end-to-end tests, with the normal build's page and programs;
# - a sanitizer build (ASan + UBSan, halting on the first report) with its tests, but for those whose
#   subject is only the Windows programs under wine, which the normal build runs already (the same
#   files, made by the same code the sanitizer build's own tests watch); it also makes the fuzz targets,
#   and each is fuzzed for a short while;
# - a thread-sanitizer build of the studio back end's tests (only they and what they need).
# The two sanitizer builds use clang, which compiles them in about half the time GCC takes.
# Stages that need different things run side by side; the other builds take the runner and the page
# that the normal build made. All builds share one wine session, started here and ended at the end.
# At the end the time of each stage is printed. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=$PWD/build/logs  # absolute: a stage may change its folder before its times are written
mkdir -p "$logs"

started=$SECONDS
declare -A beside_pid=() beside_start=()
stage_times=()
print_times() {
    echo "== time of each stage (stages marked | ran beside others) and the processor time it took"
    local line
    for line in "${stage_times[@]}"; do echo "$line"; done
    printf '%6d s  whole run (%d processors)\n' $((SECONDS - started)) "$jobs"
}
# A stage that failed ends the run; what still runs beside it is ended too (each stage that runs
# beside others is a process group of its own).
set -m
end_stages() {
    local pid
    for pid in "${beside_pid[@]}" "${watch_pid[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
}
trap 'end_stages; stop_wine; print_times' EXIT

# cpu_seconds FILE: the processor time of the finished children of a shell, from what `times` wrote
# there (its second line: user and system time, each as XmY.YYYs), in whole seconds.
cpu_seconds() {
    awk 'NR == 2 { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] }
                   printf "%d", t }' "$1" 2>/dev/null || echo 0
}

# stage NAME COMMAND...: runs the command and notes its time and the processor time it took.
stage() {
    local name=$1 t=$SECONDS cpu
    shift
    echo "== $name"
    times >"$logs/times"
    cpu=$(cpu_seconds "$logs/times")
    "$@"
    times >"$logs/times"
    stage_times+=("$(printf '%6d s  %6d cpu-s  %s' $((SECONDS - t)) $(($(cpu_seconds "$logs/times") - cpu)) "$name")")
}

# beside NAME COMMAND...: starts the command in the background, its output going to a log file;
# finish NAME waits for it, prints its output and notes its time. A stage that has not ended
# run_limit seconds after the run began is ended, with a line in its log, so that a test that waits in
# vain fails the run with what the stages printed, inside the 90 minutes the run is given (on two
# processors the whole run takes about half of them).
run_limit=4800
declare -A watch_pid=()
beside() {
    local name=$1 log="$logs/${1// /_}.log"
    shift
    echo "== $name (beside what follows; output in $log)"
    beside_start[$name]=$SECONDS
    (trap 'times >"$logs/${name// /_}.times"' EXIT; "$@") >"$log" 2>&1 &
    beside_pid[$name]=$!
    (sleep $((run_limit - (SECONDS - started)))
     echo "== $name had not ended $run_limit s after the run began: ended here" >>"$log"
     kill -- -"${beside_pid[$name]}") >/dev/null 2>&1 &
    watch_pid[$name]=$!
    disown "$!"
}
finish() {
    local name=$1 status=0
    wait "${beside_pid[$name]}" || status=$?
    kill -- -"${watch_pid[$name]}" 2>/dev/null || true
    unset "beside_pid[$name]" "watch_pid[$name]"
    echo "== $name (done)"
    cat "$logs/${name// /_}.log"
    stage_times+=("$(printf '%6d s| %6d cpu-s  %s' $((SECONDS - beside_start[$name])) \
                     "$(cpu_seconds "$logs/${name// /_}.times")" "$name")")
    if [ "$status" -ne 0 ]; then
        echo "== $name failed (status $status)"
        exit "$status"
    fi
}

# One wine session for the whole run, held here: the test runs' own start and end of a session leave
# one they did not start (cmake/wine_session.sh).
wine_dir="$PWD/build/wine"
wine_held=
stop_wine() { if [ -n "$wine_held" ]; then bash cmake/wine_session.sh release "$wine_dir"; fi; }

stage "installing what is missing" bash scripts/deps.sh

# The normal build: the configuration the README's first command builds (Release: optimized, without
# debug information), so that it is held to what a user's first build prints: no warnings, of any of
# its compilers and linkers (the README says so; GCC warns about some code only at the optimizing level
# of a release). One fails the run, named at the end.
normal() {
    cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLOR_WINE_DIR="$wine_dir"
    cmake --build build/normal -j "$jobs" 2>&1 | tee "$logs/normal_build.log"
    if grep -q "warning:" "$logs/normal_build.log"; then
        echo "== the normal build printed warnings:"
        grep "warning:" "$logs/normal_build.log"
        return 1
    fi
}
wine_held=1
beside "wine session" bash cmake/wine_session.sh hold "$wine_dir"
stage "normal build (with the Windows cross build of the core and the console runner)" normal
finish "wine session"

# What the normal build made, for the other builds.
shared=(-DVEXLOR_RUNNER_IMAGE="$PWD/build/normal/vexlor_runner/windows/vexlor_runner/vexlor_runner.exe"
        -DVEXLOR_PAGE_FILES="$PWD/build/normal/vexlor_studio/app/page" -DVEXLOR_WINE_DIR="$wine_dir")

# tests BUILD CTEST_ARGUMENT...: the tests of a build, with temporary folders of their own, so that
# the runs of two builds side by side never write the same file in /tmp. A test without a time limit
# of its own fails after test_limit seconds (the slowest takes about a tenth of it on eight processors).
test_limit=2400
tests() {
    local build=$1
    shift
    rm -rf "$build/tmp"
    mkdir -p "$build/tmp"
    TEST_TMPDIR="$PWD/$build/tmp" TMPDIR="$PWD/$build/tmp" ctest --test-dir "$build" -j "$jobs" --output-on-failure \
        --timeout "$test_limit" "$@"
}

normal_tests() { tests build/normal; }

# The page's packages are those the normal build installed for its page.
page_tests() {
    cd vexlor_studio/page
    echo "== studio page (node tests; the samples run through the vexlor command just built, the colouring is held to its lexer)"
    VEXLOR="$PWD/../../build/normal/vexlor_cli/vexlor" \
        VEXLOR_LEX_DUMP="$PWD/../../build/normal/vexlor_core/tests/vexlor_lex_dump" npm test --silent
    echo "== studio page end to end (Chromium with the real back end through vexlor-studio-bridge)"
    VEXLOR_STUDIO_BRIDGE="$PWD/../../build/normal/vexlor_studio/backend/vexlor-studio-bridge" \
        VEXLOR_SCREENSHOTS="$PWD/../../build/normal/screenshots" npm run --silent e2e
}

# The sanitizer builds keep only the line tables of the debug information, all that their reports use
# (about a fifth of their compile time). They link with lld: the default linker took about 6 processor
# seconds for each of their hundred programs, with the sanitizers' runtime linked in; lld takes 1.5.
# They compile the files of each library in batches (a unity build): the core's files share most of
# what they include, and the sanitizer build takes about a fifth less processor time.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
                 -DCMAKE_UNITY_BUILD=ON)

# The address-sanitizer build optimizes a little (-O1) all but the test programs' own code: its tests
# then take about a third less time, more than the optimizing costs. The thread-sanitizer build's few
# tests would not repay it.
sanitizer_build() {
    cmake -S . -B build/asan -G Ninja "${sanitizer_flags[@]}" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
        -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DVEXLOR_SANITIZE=ON "${shared[@]}"
    cmake --build build/asan -j "$jobs"
}

beside "normal tests" normal_tests
beside "studio page tests" page_tests
stage "sanitizer build" sanitizer_build

# Without the tests of the Windows programs themselves (label executables): see above; nor the
# typing of every sample into the real window (label page_typing), the window's tests of files and
# drafts (label page_files) and of a long line of output (label page_output), whose subject is the
# page, which the sanitizers do not see: the window's smoke test holds the shell to them, and the back
# end's and the window's unit tests hold the drafts and the text files.
sanitizer_tests() {
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        tests build/asan -LE 'executables|page_typing|page_files|page_output'
}

thread_sanitizer() {
    cmake -S . -B build/tsan -G Ninja "${sanitizer_flags[@]}" -DVEXLOR_TSAN=ON "${shared[@]}"
    cmake --build build/tsan -j "$jobs" --target studio_backend_tests
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        tests build/tsan -L studio_backend
}

# The fuzz targets the sanitizer build made.
fuzzing() {
    echo "== fuzzing the checker for 60 seconds and each reader of outside input for 20"
    VEXLOR_FUZZ_BUILD=build/asan bash fuzz/run.sh 60
}

beside "sanitizer tests" sanitizer_tests
beside "thread-sanitizer build and tests of the studio back end" thread_sanitizer
beside "fuzzing" fuzzing
finish "normal tests"
finish "studio page tests"
finish "sanitizer tests"
finish "thread-sanitizer build and tests of the studio back end"
finish "fuzzing"
echo "== all tests passed"
