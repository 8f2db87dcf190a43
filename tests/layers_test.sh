#!/usr/bin/env bash
# The core's modules form layers, and a module includes only from its own layer or the ones below it,
# so that each layer builds and can be understood without the ones above. Every file under include/
# and src/ must belong to a layer: a new folder or file at the top level has to be placed here first.
#   layers_test.sh [CORE_DIR]     (default: the core, above this folder)
set -euo pipefail
core="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

# Bottom up. A path relative to src/ gets the number of the first pattern it matches.
layer_of() {
    case "$1" in
        result.h | span.h | lang.h | internal_failure.h | unary_op.h | binary_op.h) echo 0 ;;  # plain records
        stack.*) echo 0 ;;  # the room left on the thread's stack, asked by every recursive stage
        sanitizers.h) echo 0 ;;  # which sanitizer the build runs under
        check_stop.*) echo 0 ;;  # whether the check on this thread was asked to give up
        unicode/* | utf8.* | text.*) echo 1 ;;               # Unicode tables, UTF-8, character classes
        value/* | builtins.*) echo 2 ;;             # values and the builtin table
        messages/*) echo 3 ;;                                 # the message catalogue and reports
        lexer/*) echo 4 ;;
        parser/*) echo 5 ;;
        check/* | pipeline/* | translate/*) echo 6 ;;  # checks and translation
        compile/*) echo 7 ;;
        host.h) echo 8 ;;                                     # the host interface
        runtime/*) echo 9 ;;
        vm/*) echo 10 ;;                               # the machine
        os/*) echo 11 ;;                                      # host implementations
        run.*) echo 12 ;;                                     # the run entry
        *) echo none ;;
    esac
}

names=(records "Unicode and UTF-8" values messages lexer parser "checks and translation" compiler
       "host interface" runtime machine "host implementations" "run entry")
problems=0
while IFS= read -r -d '' file; do
    rel="${file#"$core"/include/}"
    rel="${rel#"$core"/src/}"
    from=$(layer_of "$rel")
    if [ "$from" = none ]; then
        echo "$rel: belongs to no layer"
        problems=$((problems + 1))
        continue
    fi
    while IFS= read -r included; do
        to=$(layer_of "$included")
        if [ "$to" = none ]; then
            echo "$rel: includes \"$included\", which belongs to no layer"
            problems=$((problems + 1))
        elif [ "$to" -gt "$from" ]; then
            echo "$rel (${names[$from]}) includes \"$included\" (${names[$to]}), a higher layer"
            problems=$((problems + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$core/include" "$core/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$problems" -gt 0 ]; then
    echo "$problems include(s) against the layer order"
    exit 1
fi
echo "every include points to its own layer or a lower one"
