# What the differential tests share: one golden program, PROGRAM (tests/programs/run/NAME.LANG.vx or
# web/NAME.LANG.vx), run two ways from fresh copies of its files, `vexlor run` (VEXLOR) on Linux and an
# executable made of it (BUILD PROGRAM OUT LANG) under wine (WINE); with WITH_SITE, each way fetches
# from a site of its own (with_site, as the golden test of web/ does). Included by a test script, which
# allows its differences between two_ways_run() and two_ways_compare().
include(${CMAKE_CURRENT_LIST_DIR}/golden_common.cmake)
golden_name_and_lang()
golden_input_file()

# Longest run of each program: a golden program takes well under a second, wine's start included,
# even on a loaded machine. A program still running then is stopped and the test fails. A caller that
# runs longer programs (many programs in one file) gives its own limit, in seconds, as TIME_LIMIT.
set(two_ways_time_limit 60)
if(DEFINED TIME_LIMIT)
  set(two_ways_time_limit ${TIME_LIMIT})
endif()

# Makes the executable and runs both ways. Each way starts from its own copy of the program's files
# (NAME.LANG.files/), next to the program or the executable, whose folder relative file names resolve
# against. Sets run_out, run_err, run_status and exe_out, exe_err, exe_status; a failed build fails
# the test with build_failure and what the build said.
macro(two_ways_run build_failure)
  set(sandbox ${WORK_DIR}/${stem})
  file(REMOVE_RECURSE ${sandbox})
  foreach(way run exe)
    file(MAKE_DIRECTORY ${sandbox}/${way})
    if(IS_DIRECTORY ${dir}/${stem}.files)
      file(COPY ${dir}/${stem}.files/ DESTINATION ${sandbox}/${way})
    endif()
  endforeach()
  file(COPY ${PROGRAM} DESTINATION ${sandbox}/run)
  set(launch)
  if(DEFINED WITH_SITE)
    set(launch ${WITH_SITE} ${dir}/site ${input_file})
  endif()

  execute_process(COMMAND ${BUILD} ${PROGRAM} ${sandbox}/exe/${stem}.exe ${lang} TIMEOUT ${two_ways_time_limit}
                  OUTPUT_VARIABLE built ERROR_VARIABLE build_errors RESULT_VARIABLE build_status)
  if(NOT build_status EQUAL 0)
    message(FATAL_ERROR "${build_failure} (${build_status}):\n${build_errors}")
  endif()

  execute_process(COMMAND ${launch} ${VEXLOR} run ${sandbox}/run/${file_name} --lang ${lang}
                  INPUT_FILE ${input_file} TIMEOUT ${two_ways_time_limit}
                  OUTPUT_VARIABLE run_out ERROR_VARIABLE run_err RESULT_VARIABLE run_status)
  file(COPY_FILE ${sandbox}/exe/${stem}.exe ${sandbox}/built.exe)
  # Wine's output goes to files rather than pipes: the run is over when the program ends, even if a
  # helper process of wine's that it started lives on with its streams.
  foreach(attempt 1 2)
    execute_process(COMMAND ${launch} ${WINE} ${sandbox}/exe/${stem}.exe INPUT_FILE ${input_file}
                    TIMEOUT ${two_ways_time_limit} WORKING_DIRECTORY ${sandbox}/exe
                    OUTPUT_FILE ${sandbox}/exe.out ERROR_FILE ${sandbox}/exe.err RESULT_VARIABLE exe_status)
    file(READ ${sandbox}/exe.out exe_out)
    file(READ ${sandbox}/exe.err exe_err)
    # Wine, on a machine with every core busy, now and then ends a program with status 1 before it
    # has written a thing; no program of ours fails without a report. Such a run is made once more,
    # from fresh copies of the files, and the test's output says so.
    if(NOT (exe_status STREQUAL "1" AND exe_out STREQUAL "" AND exe_err STREQUAL ""))
      break()
    endif()
    if(attempt EQUAL 1)
      message(STATUS "the executable ended with status 1 and wrote nothing: run again")
      file(REMOVE_RECURSE ${sandbox}/exe)
      file(MAKE_DIRECTORY ${sandbox}/exe)
      if(IS_DIRECTORY ${dir}/${stem}.files)
        file(COPY ${dir}/${stem}.files/ DESTINATION ${sandbox}/exe)
      endif()
      file(COPY_FILE ${sandbox}/built.exe ${sandbox}/exe/${stem}.exe)
    endif()
  endforeach()
endmacro()

# The same exit status, standard output and standard error, to the byte.
macro(two_ways_compare)
  if(NOT exe_status STREQUAL run_status)
    message(FATAL_ERROR "the executable exited with ${exe_status}, vexlor run with ${run_status}\n${exe_err}")
  endif()
  expect_text(out "${exe_out}" "${run_out}" "the output of vexlor run")
  expect_text(err "${exe_err}" "${run_err}" "the errors of vexlor run")
endmacro()
