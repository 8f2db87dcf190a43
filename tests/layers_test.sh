#!/usr/bin/env bash
# Which code may include which. The tree is made of components, and a component includes only its own
# headers and those of the components it is built on, so that each builds and can be understood without
# the ones above it. The core's users reach it only through its front door (vexlor_core/include/); the
# rest of its headers (vexlor_core/src/) are its own and its tests'. Inside the core, the modules form
# layers in the same way, and a module with a folder keeps all its files in it. Every source file must
# belong to a component, and each of the core's files to a layer: a new folder has to be placed here
# first, and a new folder at the top in the layout of the README and of docs/developing.md.
#   layers_test.sh [FILE:INCLUDE ...]
# Each FILE:INCLUDE plants an include that is not written in FILE (which need not exist), and FILE:
# a file that is not there (and its folders), so that a test can see each kind of fault caught
# (layers_planted_test.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

problems=0
complain() {
    echo "$1"
    problems=$((problems + 1))
}

# --- The components -----------------------------------------------------------------------------------
# Each: its name, the folders that hold its files, and where its includes are looked for, in the
# compiler's order: its own folders and those of the components it may include. An include is also
# found beside the including file, when that is inside one of those folders. Tests sit above
# everything they test, and may also see the core's own headers.
names=() homes=() searches=()
component() {
    names+=("$1")
    homes+=("$2")
    searches+=("$3")
}
core=vexlor_core/include     # the core's front door
inside=vexlor_core/src       # the core's own headers
component vexlor_core "vexlor_core/include vexlor_core/src" "$core $inside"
component "the core's link check" vexlor_core/link_check "$core"
component "the core's tests" vexlor_core/tests "$core $inside"
component vexlor_native "vexlor_native/src vexlor_native/runtime vexlor_native/tools" "vexlor_native/src vexlor_native $core"
component "the native compiler's tests" vexlor_native/tests \
    "vexlor_native/src vexlor_native/runtime $core $inside vexlor_core/tests"
component vexlor_runner vexlor_runner/src "vexlor_runner/src $core"
component "the runner's tests" vexlor_runner/tests \
    "vexlor_runner/src vexlor_build/src vexlor_native/src $core vexlor_build/tests vexlor_core/tests"
component vexlor_build vexlor_build/src "vexlor_build/src $core vexlor_native/src vexlor_runner/src"
component "the build's tests" vexlor_build/tests "vexlor_build/src vexlor_runner/src $core"
component vexlor_cli vexlor_cli/src "vexlor_cli/src $core vexlor_build/src"
component "the command's tests" vexlor_cli/tests \
    "vexlor_cli/src vexlor_build/src vexlor_runner/src $core vexlor_build/tests vexlor_core/tests"
component "the studio's back end" "vexlor_studio/backend/src vexlor_studio/backend/bridge" \
    "vexlor_studio/backend/src $core vexlor_build/src"
component "the back end's tests" vexlor_studio/backend/tests "vexlor_studio/backend/src $core vexlor_build/src"
component "the studio window" "vexlor_studio/app/src vexlor_studio/app/tools vexlor_studio/app/minimal_page" \
    "vexlor_studio/app/src vexlor_studio/backend/src $core"
component "the window's tests" vexlor_studio/app/tests "vexlor_studio/app/src vexlor_studio/backend/src $core"
# The page (TypeScript) imports its own modules and its npm packages; what the studio shows may not
# import node's own modules or the page's tests and tools (checked below).
component "the studio page" "vexlor_studio/page/src vexlor_studio/page/types" "vexlor_studio/page/src vexlor_studio/page/types"
component "the page's tests and tools" "vexlor_studio/page/test vexlor_studio/page/e2e vexlor_studio/page/tools" \
    vexlor_studio/page
component "the golden programs' site" tests/programs vexlor_core/tests
component "the random programs" tests/random "$core vexlor_native/tests"
component "the fuzz targets" fuzz "$core $inside"
component "the benchmarks" bench "$core $inside vexlor_native/src vexlor_native/tests"
component "the generators" tools ""
component "the build's helpers" cmake ""

# The component of a path: the one with the longest folder it lies in; none: -1.
declare -A owners=()
component_of() {
    owner=${owners[$1]:-}
    [ -n "$owner" ] && return 0
    owner=-1
    local best=0 i home
    for i in "${!names[@]}"; do
        for home in ${homes[$i]}; do
            if [[ "$1" == "$home"/* && ${#home} -gt $best ]]; then
                owner=$i
                best=${#home}
            fi
        done
    done
    owners[$1]=$owner
}

# Folders where a header may lie, to say where an include that may not be made points.
all_folders=()
for i in "${!names[@]}"; do all_folders+=(${homes[$i]}); done

# --- The core's layers -----------------------------------------------------------------------------------
# Bottom up. A path relative to include/ or src/ gets the number of the first pattern it matches.
layer_of() {
    case "$1" in
        result.h | span.h | lang.h | internal_failure.h | unary_op.h | binary_op.h) layer=0 ;;  # plain records
        stack.*) layer=0 ;;  # the room left on the thread's stack, asked by every recursive stage
        sanitizers.h) layer=0 ;;  # which sanitizer the build runs under
        check_stop.*) layer=0 ;;  # whether the check on this thread was asked to give up
        unicode/* | utf8.* | text.* | fill.h) layer=1 ;;       # Unicode tables, UTF-8, character classes, patterns
        value/* | builtins.*) layer=2 ;;                       # values and the builtin table
        messages/*) layer=3 ;;                                 # the message catalogue and reports
        lexer/*) layer=4 ;;
        parser/*) layer=5 ;;
        check/* | pipeline/* | translate/*) layer=6 ;;         # checks and translation
        compile/*) layer=7 ;;                                  # the compiler and what reads its code
        host.h) layer=8 ;;                                     # the host interface
        runtime/*) layer=9 ;;
        vm/*) layer=10 ;;                                      # the machine
        os/*) layer=11 ;;                                      # the host on the operating system
        run.*) layer=12 ;;                                     # the run entry
        *) layer=none ;;
    esac
}
layer_names=(records "Unicode and UTF-8" values messages lexer parser "checks and translation" compiler
             "host interface" runtime machine "the host on the operating system" "run entry")
in_core() {
    case "$1" in
        vexlor_core/include/*) core_path=${1#vexlor_core/include/} ;;
        vexlor_core/src/*) core_path=${1#vexlor_core/src/} ;;
        *) return 1 ;;
    esac
}

# --- The files -------------------------------------------------------------------------------------------
plants=("$@")
# Every file of the tree as git sees it (tracked, or new and not ignored), so that what builds and
# tests write inside it (build/, the page's packages and compiled tests) is left out; without git,
# every file but those.
tree_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . \( -name .git -o -path ./build -o -name node_modules -o -name dist -o -name .build \) -prune -o \
            -type f -print0 | sed -z 's|^\./||'
    fi
}
files=() tops=()
while IFS= read -r -d '' file; do
    [ -e "$file" ] || continue  # deleted, not yet staged
    [[ "$file" == */* ]] && tops+=("${file%%/*}")
    case "$file" in
        *.h | *.hpp | *.c | *.cpp | *.inc | *.ts | *.mjs | *.js) files+=("$file") ;;
    esac
done < <(tree_files | sort -z)
for plant in "${plants[@]}"; do
    files+=("${plant%%:*}")
    tops+=("${plant%%/*}")
done

for file in "${files[@]}"; do
    component_of "$file"
    if [ "$owner" = -1 ]; then
        complain "$file: belongs to no component"
    elif in_core "$file"; then
        layer_of "$core_path"
        [ "$layer" = none ] && complain "$file: belongs to no layer of the core"
    fi
done

# A module of the core with a folder keeps all its files in it: nothing at the top is named as a folder.
for file in "${files[@]}"; do
    case "$file" in vexlor_core/include/*/* | vexlor_core/src/*/*) continue ;; esac
    in_core "$file" || continue
    stem=${core_path%%.*}
    if [ -d "vexlor_core/include/$stem" ] || [ -d "vexlor_core/src/$stem" ]; then
        complain "$file: lies beside the folder $stem/, which holds the rest of its module"
    fi
done

# --- The layout --------------------------------------------------------------------------------------------
# The layout sections of the README and of docs/developing.md name each folder at the top once.
declare -A is_top=()
for top in "${tops[@]}"; do is_top[$top]=1; done
mapfile -t tops < <(printf '%s\n' "${!is_top[@]}" | sort)
for doc in README.md docs/developing.md; do
    named=$(awk '/^## Layout/ { inside = 1; next } /^## / { inside = 0 } inside' "$doc" |
        sed -n 's/^- `\([^`/]*\)\/`.*/\1/p')
    for top in "${tops[@]}"; do
        times=$(grep -cxF -- "$top" <<<"$named" || true)
        if [ "$times" = 0 ]; then
            complain "$doc: its layout does not name $top/"
        elif [ "$times" != 1 ]; then
            complain "$doc: its layout names $top/ $times times"
        fi
    done
    for name in $named; do
        [ -n "${is_top[$name]:-}" ] || complain "$doc: its layout names $name/, which is not there"
    done
done

# --- The includes ----------------------------------------------------------------------------------------
# Each line: FILE TAB INCLUDE, as written (C and C++ quoted includes; the page's imports).
includes() {
    local c_files=() ts_files=() f
    for f in "${files[@]}"; do
        [ -f "$f" ] || continue
        case "$f" in
            *.ts | *.mjs | *.js) ts_files+=("$f") ;;
            *) c_files+=("$f") ;;
        esac
    done
    if [ ${#c_files[@]} -gt 0 ]; then
        grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${c_files[@]}" |
            sed 's/^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1\t\2/' || true
    fi
    if [ ${#ts_files[@]} -gt 0 ]; then
        grep -HE '^[[:space:]]*(import|export|\})[^"]*"[^"]+"|import\("[^"]+"\)' "${ts_files[@]}" |
            sed -nE 's/^([^:]*):.*(from[[:space:]]*|import[[:space:]]*\(?)"([^"]+)".*/\1\t\3/p' || true
    fi
    local plant
    for plant in "${plants[@]}"; do
        [ -n "${plant#*:}" ] && printf '%s\t%s\n' "${plant%%:*}" "${plant#*:}"
    done
    return 0
}

# The path with its "." and ".." steps taken.
normal_path() {
    local IFS=/ part out=()
    for part in $1; do
        case "$part" in
            "" | .) ;;
            ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
            *) out+=("$part") ;;
        esac
    done
    normal="${out[*]}"
}

# Whether the path lies in one of the folders.
lies_in() {
    local folder
    for folder in $2; do [[ "$1" == "$folder"/* ]] && return 0; done
    return 1
}

check_import() {  # the page: FILE SPEC, with the FILE's component in $owner
    local file=$1 spec=$2
    case "$spec" in
        ./* | ../*)
            normal_path "${file%/*}/$spec"
            lies_in "$normal" "${searches[$owner]}" ||
                complain "$file (${names[$owner]}) imports \"$spec\", outside what it may import"
            ;;
        node:*)
            [[ "$file" == vexlor_studio/page/src/* || "$file" == vexlor_studio/page/types/* ]] &&
                complain "$file (${names[$owner]}) imports \"$spec\", node's own, which the page has not"
            ;;
    esac
    return 0
}

while IFS=$'\t' read -r file included; do
    component_of "$file"
    [ "$owner" = -1 ] && continue
    case "$file" in
        *.ts | *.mjs | *.js) check_import "$file" "$included"; continue ;;
    esac
    # Where the compiler finds it: beside the file, else in the search folders in order, with the
    # include's "." and ".." steps taken ("../../x/y.h" from a search folder may lead out of it).
    found=""
    normal_path "${file%/*}/$included"
    if [ -f "$normal" ]; then
        found=$normal
    else
        for folder in ${searches[$owner]}; do
            normal_path "$folder/$included"
            if [ -f "$normal" ]; then
                found=$normal
                break
            fi
        done
    fi
    if [ -n "$found" ] && ! lies_in "$found" "${homes[$owner]} ${searches[$owner]}"; then
        who=${names[$owner]}
        component_of "$found"
        if lies_in "$found" "$inside"; then
            complain "$file ($who) includes \"$included\" ($found) from the core's own headers, not its front door"
        elif [ "$owner" = -1 ]; then
            complain "$file ($who) includes \"$included\" ($found), which it may not"
        else
            complain "$file ($who) includes \"$included\" ($found) from ${names[$owner]}, which it may not"
        fi
        continue
    fi
    if [ -z "$found" ]; then
        where=""
        for folder in "${all_folders[@]}"; do
            if [ -f "$folder/$included" ]; then
                where=$folder
                break
            fi
        done
        if [ "$where" = "$inside" ]; then
            complain "$file (${names[$owner]}) includes \"$included\" from the core's own headers ($inside), not its front door"
        elif [ -n "$where" ]; then
            who=${names[$owner]}
            component_of "$where/$included"
            complain "$file ($who) includes \"$included\" from ${names[$owner]} ($where), which it may not"
        else
            complain "$file (${names[$owner]}) includes \"$included\", which is in no folder it may include from"
        fi
        continue
    fi
    # Inside the core: the layers, and the front door's headers include nothing behind it.
    if in_core "$file"; then
        layer_of "$core_path"
        from=$layer
        in_core "$found"
        layer_of "$core_path"
        to=$layer
        if [[ "$file" == vexlor_core/include/* && "$found" == "$inside"/* ]]; then
            complain "$file (the core's front door) includes \"$included\", one of the core's own headers ($found)"
        fi
        if [ "$from" != none ] && [ "$to" != none ] && [ "$to" -gt "$from" ]; then
            complain "$file (${layer_names[$from]}) includes \"$included\" (${layer_names[$to]}), a higher layer"
        fi
    fi
done < <(includes)

if [ "$problems" -gt 0 ]; then
    echo "$problems file(s) or include(s) out of place"
    exit 1
fi
echo "every file has its component, every include points to what its component may include, and the layouts name every folder at the top"
