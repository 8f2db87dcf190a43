#!/usr/bin/env bash
# Regenerates the committed Unicode tables from the ICU installed here (Debian: libicu-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 tools/gen_unicode_tables.cpp -o "$tmp/gen" $(pkg-config --cflags --libs icu-uc)
mkdir -p vexlor_core/include/unicode/shared
"$tmp/gen" vexlor_core/src/unicode vexlor_core/include/unicode/shared
echo "wrote vexlor_core/src/unicode/tables.cpp and vexlor_core/include/unicode/shared/"
