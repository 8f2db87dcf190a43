# vexlor_test_environment(TARGET VARIABLES): gives every test that gtest_discover_tests found in TARGET
# the environment VARIABLES (a list of NAME=value). Passed through gtest_discover_tests' PROPERTIES, a
# list loses all but its first entry; this sets it when CTest reads the tests, after the discovered
# tests are known (TARGET_TESTS). Call it after gtest_discover_tests, in the same folder.
function(vexlor_test_environment target variables)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${script} "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${variables}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
