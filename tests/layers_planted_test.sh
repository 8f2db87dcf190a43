#!/usr/bin/env bash
# The layers test catches each kind of fault: faults are planted (layers_test.sh FILE:INCLUDE), and each
# must be named, and nothing else.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"

# A planted fault, and the start of what the test must say of it.
plants=(
    "vexlor_cli/src/cli.cpp:vm/vm.h"
    "vexlor_native/src/pe.cpp:build.h"
    "vexlor_native/src/coff.cpp:../../vexlor_build/src/build.h"
    "vexlor_core/src/lexer/lexer.cpp:../../vexlor_native/src/pe.h"
    "vexlor_cli/src/texts.cpp:../../vexlor_core/src/vm/vm.h"
    "vexlor_runner/src/runner_main.cpp:studio.h"
    "vexlor_studio/app/src/studio_main.cpp:build.h"
    "vexlor_core/src/runtime/csv.cpp:native_build.h"
    "vexlor_core/src/parser/expr.cpp:compile/bytecode.h"
    "vexlor_core/include/run.h:vm/decode.h"
    "vexlor_core/src/vm.cpp:"
    "vexlor_core/src/gc/heap.cpp:"
    "vexlor_gui/src/main.cpp:"
    "vexlor_studio/page/src/page.ts:node:fs"
    "vexlor_studio/page/src/page.ts:../test/support/browser.js"
)
expected=(
    'vexlor_cli/src/cli.cpp (vexlor_cli) includes "vm/vm.h" from the core'"'"'s own headers'
    'vexlor_native/src/pe.cpp (vexlor_native) includes "build.h" from vexlor_build'
    'vexlor_native/src/coff.cpp (vexlor_native) includes "../../vexlor_build/src/build.h" (vexlor_build/src/build.h) from vexlor_build, which it may not'
    'vexlor_core/src/lexer/lexer.cpp (vexlor_core) includes "../../vexlor_native/src/pe.h" (vexlor_native/src/pe.h) from vexlor_native, which it may not'
    'vexlor_cli/src/texts.cpp (vexlor_cli) includes "../../vexlor_core/src/vm/vm.h" (vexlor_core/src/vm/vm.h) from the core'"'"'s own headers'
    'vexlor_runner/src/runner_main.cpp (vexlor_runner) includes "studio.h" from the studio'"'"'s back end'
    'vexlor_studio/app/src/studio_main.cpp (the studio window) includes "build.h" from vexlor_build'
    'vexlor_core/src/runtime/csv.cpp (vexlor_core) includes "native_build.h" from vexlor_native'
    'vexlor_core/src/parser/expr.cpp (parser) includes "compile/bytecode.h" (compiler), a higher layer'
    'vexlor_core/include/run.h (the core'"'"'s front door) includes "vm/decode.h"'
    'vexlor_core/src/vm.cpp: lies beside the folder vm/'
    'vexlor_core/src/gc/heap.cpp: belongs to no layer of the core'
    'vexlor_gui/src/main.cpp: belongs to no component'
    'README.md: its layout does not name vexlor_gui/'
    'docs/developing.md: its layout does not name vexlor_gui/'
    'vexlor_studio/page/src/page.ts (the studio page) imports "node:fs"'
    'vexlor_studio/page/src/page.ts (the studio page) imports "../test/support/browser.js"'
)

status=0
out=$(bash "$here/layers_test.sh" "${plants[@]}") || status=$?
failed=0
if [ "$status" != 1 ]; then
    echo "the layers test ended with $status, not 1"
    failed=1
fi
for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" <<<"$out"; then
        echo "not caught: $line"
        failed=1
    fi
done
# vm.cpp beside vm/ is also in no layer; every other line is one of the above, and the count.
said=$(grep -cv ' out of place$' <<<"$out" || true)
if [ "$said" != $((${#expected[@]} + 1)) ]; then
    echo "the layers test did not say the planted faults alone:"
    echo "$out"
    failed=1
fi
[ "$failed" = 0 ] && echo "every planted fault was caught, and only those"
exit "$failed"
