// The carrier of the test programs' precompiled gtest header (cmake/test_programs.cmake).
