# One fuzz target per kind of outside input: program text (the checker), JSON and CSV files, web pages,
# and texts read as numbers. Each is linked with libFuzzer against a core instrumented for coverage.
# Included by the fuzz project and by a clang build with the sanitizers, each of which instruments the
# core its own way.
foreach(target check json csv html number)
  add_executable(${target}_fuzz ${CMAKE_CURRENT_LIST_DIR}/${target}_fuzz.cpp)
  target_link_libraries(${target}_fuzz PRIVATE vexlor_core_internals)
  target_compile_options(${target}_fuzz PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${target}_fuzz PRIVATE -fsanitize=fuzzer)
endforeach()
