# Writes tests/testTimes.txt from the times of the last run of the tests in the build folder: each
# test that passed there gets the time it took; the others keep the time they had; names of tests
# that are gone are dropped.
# Usage, after a whole run of the tests: cmake [-DBUILD_DIR=build] -P tools/update-test-times.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../tests/testTimes.cmake)
quilm_read_test_times()
quilm_read_run_times()
foreach(name IN LISTS QUILM_RUN_TESTS)
    if(QUILM_RUN_PASSED_${name})
        set(QUILM_TEST_TIME_${name} ${QUILM_RUN_TIME_${name}})
    endif()
endforeach()

file(GLOB_RECURSE sources ${CMAKE_CURRENT_LIST_DIR}/../tests/*/tst_*.cpp)
set(names "")
foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    list(APPEND names ${name})
endforeach()
list(SORT names)
string(CONCAT text "# Each test's time in whole seconds as CTest measured it, best in a whole run of the tests on a\n"
                   "# machine without other work; tests/testTimes.cmake sets each test's time limit and cost\n"
                   "# from it. Written by tools/update-test-times.cmake from a build folder's last run.\n")
foreach(name IN LISTS names)
    if(DEFINED QUILM_TEST_TIME_${name})
        string(APPEND text "${name} ${QUILM_TEST_TIME_${name}}\n")
    endif()
endforeach()
file(WRITE ${QUILM_TEST_TIMES_FILE} "${text}")
