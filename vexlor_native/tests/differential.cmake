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
# 2. Copying into a folder that exists and making a folder whose parent is missing: `vexlor run` puts the
#    file into the folder under its own name and makes every missing folder; an executable copies onto
#    the name as written and makes the last folder only, so the program of folders/ stops at its first
#    line with the report of the copy (E0305 with the system's refusal). That is checked, and the rest
#    of the program is not compared.
if(stem MATCHES "^folders\\.(en|ja)$")
  if(NOT exe_status EQUAL 1 OR NOT exe_err MATCHES "\n  1 \\| [^\n]*a\\.txt" OR
     NOT exe_err MATCHES "(Windows error|Windows のエラー)")
    message(FATAL_ERROR "the executable did not stop at the copy into the folder:\n${exe_out}\n${exe_err}")
  endif()
  return()
endif()

two_ways_compare()
