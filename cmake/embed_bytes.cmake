# Writes a C++ source that holds the bytes of INPUT as an array, and a function NAME that returns them.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=qualified::function -DHEADER=header.h -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
string(REGEX MATCH "^(.*)::([^:]+)$" unused "${NAME}")
set(namespace "${CMAKE_MATCH_1}")
set(function "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT} at build time; do not edit.
#include \"${HEADER}\"

namespace ${namespace} {

std::span<const uint8_t> ${function}() {
    static const uint8_t bytes[${size}] = {
${bytes}
    };
    return {bytes, sizeof bytes};
}

}  // namespace ${namespace}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
