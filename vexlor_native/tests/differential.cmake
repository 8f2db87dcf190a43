# One golden program of run/ or web/ run two ways (see two_ways.cmake): `vexlor run` on Linux, and the
# executable the native way makes of it (BUILD, which fails when the program holds anything the native
# code generator cannot make), under wine. Standard output, standard error and the exit status must be
# the same, except where a difference is allowed below, with its reason.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/programs/two_ways.cmake)

two_ways_run("the native way did not make the program")

# Allowed differences: none so far. A program whose two runs may differ for a reason that is no
# fault gets its case here, with the reason, and its outputs made comparable before the comparison.

two_ways_compare()
