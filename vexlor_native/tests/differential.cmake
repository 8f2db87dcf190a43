# One golden program of run/ or web/ run two ways (see two_ways.cmake): `vexlor run` on Linux, and the
# executable the native way makes of it (BUILD, which fails when the program holds anything the native
# code generator cannot make), under wine. Standard output, standard error and the exit status must be
# the same, except where a difference is allowed below, with its reason.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/programs/two_ways.cmake)

two_ways_run("the native way did not make the program")

# Allowed differences, each with its reason. The outputs of `vexlor run` are brought to the form the
# executable gives, after checking that the difference is there.
#
# 1. A run-time error report: `vexlor run` writes a line feed before the report (the command's form);
#    an executable writes the report alone, starting with the line of the location.
if(NOT run_err STREQUAL "")
  string(SUBSTRING "${run_err}" 0 1 first)
  if(NOT first STREQUAL "\n")
    message(FATAL_ERROR "vexlor run wrote its report without the line feed before it:\n${run_err}")
  endif()
  string(SUBSTRING "${run_err}" 1 -1 run_err)
endif()
two_ways_compare()
