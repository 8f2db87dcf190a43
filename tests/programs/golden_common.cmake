# What the golden test scripts share: where PROGRAM lives, WORK_DIR for what a failing test wrote,
# and the byte-for-byte comparison. Included by run_*.cmake, which set `stem` before comparing.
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
