# Stands in for CMake's GoogleTest module in the Windows cross build: the test
# programs cannot run on the build machine, so instead of listing their tests
# each one is recorded, and tests/windows writes the list for the Wine run.
function(gtest_discover_tests target)
    set_property(GLOBAL APPEND PROPERTY SATZWERK_WINDOWS_TEST_PROGRAMS ${target})
endfunction()

function(gtest_add_tests)
    message(FATAL_ERROR "gtest_add_tests is not supported in the Windows cross build; use gtest_discover_tests")
endfunction()
