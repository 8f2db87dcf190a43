# The standard headers that most of the code includes, parsed once per library (a precompiled header)
# rather than once per file: in clang's builds (the sanitizer builds) that takes about a tenth off the
# processor time of the core. Not with GCC, whose precompiled header is several times larger to load
# and saved under a tenth, and whose optimizer, given the headers in another order, warned about
# std::string copies at -O3 (a false -Wstringop-overflow of GCC 12) where it does not without. Not with
# a compiler launcher (ccache) either, which would pass every file that uses it to the compiler
# uncached; such a build also still shows a file that leaves out a header it needs.
set(VEXLOR_STANDARD_HEADERS <algorithm> <array> <charconv> <cmath> <cstddef> <cstdint> <cstring>
    <functional> <limits> <map> <memory> <optional> <set> <span> <string> <string_view>
    <unordered_map> <unordered_set> <utility> <variant> <vector>)

# vexlor_standard_headers(TARGET): the precompiled standard headers for a target's files.
function(vexlor_standard_headers target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    target_precompile_headers(${target} PRIVATE ${VEXLOR_STANDARD_HEADERS})
  endif()
endfunction()
