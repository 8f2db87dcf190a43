#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, as root. Installs nothing that is there.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev g++-mingw-w64-x86-64-posix pkg-config libglib2.0-dev libcurl4-openssl-dev libssl-dev)
# The vexlor command's JSON, and clang with libFuzzer for the sanitizer builds and the fuzz targets,
# with lld, which links their programs in a fifth of the time the default linker takes.
packages+=(nlohmann-json3-dev clang libclang-rt-14-dev lld)
# The studio back end's show_in_folder test runs a file manager of its own on a private session bus.
packages+=(dbus-daemon)
# The studio page's tests drive the built page in Chromium (Node.js and npm come with the machine).
packages+=(chromium)
# The studio window (GTK 3, WebKitGTK 4.1, brotli for its embedded page) and its smoke test under a
# virtual X server, with a font that has the Japanese glyphs.
packages+=(libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev xvfb xauth fonts-noto-cjk)
# The console runner for Windows links zlib (web bodies) statically; its tests and those of natively
# built executables run them under wine.
packages+=(libz-mingw-w64-dev wine64)
# The tests of fetching natively make compressed bodies of their own.
packages+=(zlib1g-dev)
# The vexlor command's reports are looked at in a real terminal.
packages+=(tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
