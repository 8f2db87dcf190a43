# One golden test of "vexlor run": PROGRAM is tests/programs/run/NAME.LANG.vx (or web/NAME.LANG.vx).
#   NAME.LANG.out  what the program must write on standard output, byte for byte;
#   NAME.LANG.err  (optional) what must be written on standard error; without it, nothing;
#   NAME.LANG.in   (optional) standard input; without it, an empty one.
# The exit status must be 1 when something is expected on standard error and 0 otherwise.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/golden_common.cmake)
golden_name_and_lang()

file(READ ${dir}/${stem}.out expected_out)
set(expected_err "")
if(EXISTS ${dir}/${stem}.err)
  file(READ ${dir}/${stem}.err expected_err)
endif()
golden_input_file()
if(expected_err STREQUAL "")
  set(expected_status 0)
else()
  set(expected_status 1)
endif()

# NAME.LANG.files/ (optional): the files the program starts with. The program then runs from a copy in
# a fresh folder of the build tree, so that what it writes never lands among the sources.
if(IS_DIRECTORY ${dir}/${stem}.files)
  set(sandbox ${WORK_DIR}/${stem}.files)
  file(REMOVE_RECURSE ${sandbox})
  file(COPY ${dir}/${stem}.files/ DESTINATION ${sandbox})
  file(COPY ${PROGRAM} DESTINATION ${sandbox})
  set(PROGRAM ${sandbox}/${file_name})
endif()

# WITH_SITE (the programs of web/): the program gets the address of a site served from the folder site/
# beside it as the first line of its input (see with_site.cpp).
set(launch)
if(DEFINED WITH_SITE)
  set(launch ${WITH_SITE} ${dir}/site ${input_file})
endif()

execute_process(COMMAND ${launch} ${VEXLOR} run ${PROGRAM} --lang ${lang} INPUT_FILE ${input_file}
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL expected_status)
  message(FATAL_ERROR "vexlor run exited with ${status}, expected ${expected_status}\n${errors}")
endif()
expect_text(out "${out}" "${expected_out}" ${dir}/${stem}.out)
expect_text(err "${errors}" "${expected_err}" "${dir}/${stem}.err (or nothing)")
