# What every gtest program of the build shares (vexlor_test_program):
# - the tests' own code, all assertions, is compiled at -O1 in an optimized build and at -O0 in a Debug
#   build, while the code under test keeps the build's own level (the address-sanitizer build gives it
#   -O1); either way the tests cost much less to compile;
# - gtest's header is parsed once for the whole build (a precompiled header) rather than once per test
#   file, where it takes about as long as the file itself. Not with a compiler launcher (ccache), which
#   would pass every file that uses it to the compiler uncached.
find_package(GTest REQUIRED)
include(GoogleTest)

set(vexlor_test_options $<$<COMPILE_LANGUAGE:CXX>:$<IF:$<CONFIG:Debug>,-O0,-O1>>)
# GCC 12 warns about std::string concatenations of literals that cannot overlap (a known false
# positive of -Wrestrict, fixed in GCC 13), and at -O1 about the same concatenations as copies out of
# bounds of a short string's own buffer (-Warray-bounds, the same fault of GCC 12, in char_traits.h);
# neither says anything about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND vexlor_test_options -Wno-restrict -Wno-array-bounds)
endif()

set(vexlor_test_header_shared FALSE)
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(vexlor_test_header_shared TRUE)
  add_library(vexlor_test_header OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_header.cpp)
  target_link_libraries(vexlor_test_header PRIVATE GTest::gtest)
  list(APPEND vexlor_test_options -Winvalid-pch)
  target_compile_options(vexlor_test_header PRIVATE ${vexlor_test_options})
  target_precompile_headers(vexlor_test_header PRIVATE <gtest/gtest.h>)
endif()

# vexlor_test_program(TARGET): the options above for a test program's own files.
function(vexlor_test_program target)
  target_compile_options(${target} PRIVATE ${vexlor_test_options})
  if(vexlor_test_header_shared)
    target_precompile_headers(${target} REUSE_FROM vexlor_test_header)
  endif()
endfunction()
