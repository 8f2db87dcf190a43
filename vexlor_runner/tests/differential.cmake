# One golden program, PROGRAM (tests/programs/run/NAME.LANG.vx), run two ways from fresh copies of its
# files: `vexlor run` on Linux, and the executable that the embedded way makes of it (BUILD), under wine. Standard
# output, standard error and the exit status must be the same, except where a difference is allowed
# below, with its reason.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/programs/golden_common.cmake)
golden_name_and_lang()

golden_input_file()

golden_run_both_ways("the embedded build")

# Allowed differences: none so far. A program whose two runs may differ for a reason that is no
# fault gets its case here, with the reason, and its outputs made comparable before the comparison.

if(NOT exe_status STREQUAL run_status)
  message(FATAL_ERROR "the executable exited with ${exe_status}, vexlor run with ${run_status}\n${exe_err}")
endif()
expect_text(out "${exe_out}" "${run_out}" "the output of vexlor run")
expect_text(err "${exe_err}" "${run_err}" "the errors of vexlor run")
