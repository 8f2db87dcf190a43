# One golden test of "vexlor check": PROGRAM is tests/programs/check/NAME.LANG.vx.
#   NAME.LANG.out   what "vexlor check PROGRAM --lang LANG" must write, byte for byte;
#   NAME.LANG.json  (optional) what "vexlor check - --json --lang LANG" must write for the program on
#                   standard input.
# The exit status must be 1 when the expected reports hold an error and 0 otherwise.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/golden_common.cmake)
golden_name_and_lang()

file(READ ${dir}/${stem}.out expected_text)
if(expected_text MATCHES "行目でつまずきました\n|I got stuck on line ")
  set(expected_status 1)
else()
  set(expected_status 0)
endif()

execute_process(COMMAND ${VEXLOR} check ${PROGRAM} --lang ${lang}
                OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL expected_status)
  message(FATAL_ERROR "vexlor check exited with ${status}, expected ${expected_status}\n${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "vexlor check wrote to standard error:\n${errors}")
endif()
expect_file(out "${text}" ${dir}/${stem}.out)

if(EXISTS ${dir}/${stem}.json)
  execute_process(COMMAND ${VEXLOR} check - --json --lang ${lang} INPUT_FILE ${PROGRAM}
                  OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "vexlor check --json exited with ${status}, expected ${expected_status}\n${errors}")
  endif()
  expect_file(json "${json}" ${dir}/${stem}.json)
endif()
