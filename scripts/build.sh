#!/usr/bin/env bash
# The main job: installs what is missing, builds everything in build/release, says in one line how to
# start the studio and the vexlor command, and starts the studio when there is a display (arguments go
# to it: a program file to open). Without a display the script ends there, with status 0: everything
# is built, and the studio can be started later where there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
echo "== checking a sample program"
build/release/vexlor_cli/vexlor check tests/programs/check/hello.ja.vx
build/release/vexlor_cli/vexlor check tests/programs/check/hello.en.vx --lang en
studio=build/release/vexlor_studio/app/vexlor-studio
vexlor=build/release/vexlor_cli/vexlor
echo "Built. Start the studio with $studio [FILE] (it needs a display); the command line is $vexlor run|check|format|translate|build FILE"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "== no display here (neither DISPLAY nor WAYLAND_DISPLAY is set): the studio is not started"
  exit 0
fi
echo "== starting the studio"
exec "$studio" "$@"
