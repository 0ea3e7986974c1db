# Run by the test command after the tests: fails when a test took more than its share of its time
# limit, or a minute or more without a measured time (see tests/testTimes.cmake), so that a test
# that grew, or a new long one, is measured before it runs into its limit on a busy machine.
# Usage: cmake [-DBUILD_DIR=build] -P tools/check-test-times.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../tests/testTimes.cmake)
quilm_read_test_times()
quilm_read_run_times()

set(text "")
foreach(name IN LISTS QUILM_RUN_TESTS)
    set(measured "no measured time")
    if(DEFINED QUILM_TEST_TIME_${name})
        set(measured "measured: ${QUILM_TEST_TIME_${name}} s")
    endif()
    quilm_test_limit("${QUILM_TEST_TIME_${name}}" limit)
    math(EXPR share "${limit} * ${QUILM_TEST_TIME_CHECK_PERCENT} / 100")
    if(QUILM_RUN_TIME_${name} GREATER share OR (NOT DEFINED QUILM_TEST_TIME_${name}
                                                AND QUILM_RUN_TIME_${name} GREATER_EQUAL QUILM_TEST_LONG_SECONDS))
        string(APPEND text "${name} took ${QUILM_RUN_TIME_${name}} s of its limit of ${limit} s (${measured})\n")
    endif()
endforeach()
if(text)
    string(APPEND text "Measure again: after a whole run of the tests (bash tools/run-tests.sh) on a machine "
                       "without other work, run `cmake -P tools/update-test-times.cmake` and commit "
                       "tests/testTimes.txt.")
    message(FATAL_ERROR "${text}")
endif()
