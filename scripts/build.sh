#!/usr/bin/env bash
# The main job: installs what is missing, builds everything in build/release and starts the studio
# (arguments go to it: a program file to open). Without a display the studio says so in one line and
# the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
echo "== checking a sample program"
build/release/vexlor_cli/vexlor check tests/programs/check/hello.ja.vx
build/release/vexlor_cli/vexlor check tests/programs/check/hello.en.vx --lang en
echo "== starting the studio"
exec build/release/vexlor_studio/app/vexlor-studio "$@"
