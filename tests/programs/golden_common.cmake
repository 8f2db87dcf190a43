# What the golden test scripts share: where PROGRAM lives, WORK_DIR for what a failing test wrote,
# the byte-for-byte comparison, and two runs of a program for the differential tests. Included by
# run_*.cmake and the differential tests, which set `stem` before comparing.
get_filename_component(dir ${PROGRAM} DIRECTORY)
get_filename_component(file_name ${PROGRAM} NAME)
file(MAKE_DIRECTORY ${WORK_DIR})

# For programs named NAME.ja.vx or NAME.en.vx: sets `lang` and `stem` (NAME.LANG).
function(golden_name_and_lang)
  if(NOT file_name MATCHES "^(.+)\\.(ja|en)\\.vx$")
    message(FATAL_ERROR "${file_name}: a golden program is named NAME.ja.vx or NAME.en.vx")
  endif()
  set(lang ${CMAKE_MATCH_2} PARENT_SCOPE)
  string(REGEX REPLACE "\\.vx$" "" name_and_lang ${file_name})
  set(stem ${name_and_lang} PARENT_SCOPE)
endfunction()

# Sets `input_file` to NAME.LANG.in beside the program, or, without one, to an empty file in WORK_DIR.
function(golden_input_file)
  if(EXISTS ${dir}/${stem}.in)
    set(input_file ${dir}/${stem}.in PARENT_SCOPE)
  else()
    file(WRITE ${WORK_DIR}/empty.in "")
    set(input_file ${WORK_DIR}/empty.in PARENT_SCOPE)
  endif()
endfunction()

# Fails when actual is not expected to the byte; what was written is kept in WORK_DIR to compare.
function(expect_text what actual expected source)
  if(NOT actual STREQUAL expected)
    set(actual_file ${WORK_DIR}/${stem}.${what}.actual)
    file(WRITE ${actual_file} "${actual}")
    message(FATAL_ERROR "${what} of ${stem} differs from ${source}\n--- written to ${actual_file}:\n${actual}"
                        "--- expected:\n${expected}")
  endif()
endfunction()

function(expect_file what actual expected_file)
  file(READ ${expected_file} expected)
  expect_text(${what} "${actual}" "${expected}" ${expected_file})
endfunction()

# Runs PROGRAM two ways, each from its own fresh copy of its files (NAME.LANG.files/) in WORK_DIR/NAME,
# where relative file names lead: `vexlor run` (VEXLOR) on a copy of the program in run/, and the
# executable that BUILD makes of it (BUILD PROGRAM OUT.exe LANG) under wine (WINE) in exe/. With
# WITH_SITE, each run fetches from a site of its own (with_site). `way` names the build in its failure.
# Sets sandbox, run_out, run_err, run_status, exe_out, exe_err and exe_status.
function(golden_run_both_ways way)
  set(sandbox ${WORK_DIR}/${stem})
  file(REMOVE_RECURSE ${sandbox})
  foreach(side run exe)
    file(MAKE_DIRECTORY ${sandbox}/${side})
    if(IS_DIRECTORY ${dir}/${stem}.files)
      file(COPY ${dir}/${stem}.files/ DESTINATION ${sandbox}/${side})
    endif()
  endforeach()
  file(COPY ${PROGRAM} DESTINATION ${sandbox}/run)
  set(launch)
  if(DEFINED WITH_SITE)
    set(launch ${WITH_SITE} ${dir}/site ${input_file})
  endif()

  # Longest run of each program: a golden program takes well under a second, wine's start included,
  # even on a loaded machine. A program still running then is stopped and the test fails.
  set(time_limit 60)

  execute_process(COMMAND ${BUILD} ${PROGRAM} ${sandbox}/exe/${stem}.exe ${lang} TIMEOUT ${time_limit}
                  OUTPUT_VARIABLE built ERROR_VARIABLE build_errors RESULT_VARIABLE build_status)
  if(NOT build_status EQUAL 0)
    message(FATAL_ERROR "${way} did not make the program (${build_status}):\n${build_errors}")
  endif()

  execute_process(COMMAND ${launch} ${VEXLOR} run ${sandbox}/run/${file_name} --lang ${lang}
                  INPUT_FILE ${input_file} TIMEOUT ${time_limit}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
  set(run_status "${status}" PARENT_SCOPE)
  # Wine's output goes to files rather than pipes: the run is over when the program ends, even if a
  # helper process of wine's that it started lives on with its streams.
  execute_process(COMMAND ${launch} ${WINE} ${sandbox}/exe/${stem}.exe INPUT_FILE ${input_file}
                  TIMEOUT ${time_limit} WORKING_DIRECTORY ${sandbox}/exe
                  OUTPUT_FILE ${sandbox}/exe.out ERROR_FILE ${sandbox}/exe.err RESULT_VARIABLE status)
  file(READ ${sandbox}/exe.out out)
  file(READ ${sandbox}/exe.err err)
  set(exe_out "${out}" PARENT_SCOPE)
  set(exe_err "${err}" PARENT_SCOPE)
  set(exe_status "${status}" PARENT_SCOPE)
  set(sandbox ${sandbox} PARENT_SCOPE)
endfunction()
