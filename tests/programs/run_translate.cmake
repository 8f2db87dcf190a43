# One golden test of "vexlor translate": PROGRAM is tests/programs/translate/NAME.ja.vx.
#   NAME.en.vx  what "vexlor translate NAME.ja.vx --to en" must write, byte for byte; translated back
#               with "--to ja" it must give NAME.ja.vx again. Both must check without a problem.
#   NAME.in     (optional) the answers a run reads from standard input.
#   NAME.out    (optional) what "vexlor run" must print for both forms.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/golden_common.cmake)
if(NOT file_name MATCHES "^(.+)\\.ja\\.vx$")
  message(FATAL_ERROR "${file_name}: a translation golden program is named NAME.ja.vx")
endif()
set(name ${CMAKE_MATCH_1})
set(ja_file ${dir}/${name}.ja.vx)
set(en_file ${dir}/${name}.en.vx)
set(stem ${name})

function(vexlor_ok what)
  execute_process(COMMAND ${VEXLOR} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "vexlor ${ARGN} exited with ${status}:\n${errors}")
  endif()
  set(${what} "${text}" PARENT_SCOPE)
endfunction()

vexlor_ok(english translate ${ja_file} --to en)
expect_file(en "${english}" ${en_file})
vexlor_ok(japanese translate ${en_file} --to ja)
expect_file(ja "${japanese}" ${ja_file})

vexlor_ok(reports check ${ja_file} --lang ja)
if(NOT reports STREQUAL "")
  message(FATAL_ERROR "${ja_file} does not check clean:\n${reports}")
endif()
vexlor_ok(reports check ${en_file} --lang en)
if(NOT reports STREQUAL "")
  message(FATAL_ERROR "${en_file} does not check clean:\n${reports}")
endif()

if(EXISTS ${dir}/${name}.out)
  set(input /dev/null)
  if(EXISTS ${dir}/${name}.in)
    set(input ${dir}/${name}.in)
  endif()
  foreach(form ja en)
    execute_process(COMMAND ${VEXLOR} run ${dir}/${name}.${form}.vx INPUT_FILE ${input}
                    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
      message(FATAL_ERROR "vexlor run ${name}.${form}.vx exited with ${status}:\n${errors}")
    endif()
    expect_file(${form}.out "${printed}" ${dir}/${name}.out)
  endforeach()
endif()
