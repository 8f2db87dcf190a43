#!/usr/bin/env bash
# The main job: installs what is missing and builds everything in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
echo "== checking a sample program"
build/release/vexlor_cli/vexlor check tests/programs/check/hello.ja.vx
build/release/vexlor_cli/vexlor check tests/programs/check/hello.en.vx --lang en
