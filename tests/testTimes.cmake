# Each test's time limit follows its measured time (tests/testTimes.txt), so that a test that grows
# gets the room it needs without a hand-kept list of long tests. Used by tests/CMakeLists.txt and by
# the test command's check (tools/check-test-times.cmake).
#
# A limit is ten times the measured time, at least ten minutes, and at least forty for a test of a
# minute or more: on a machine loaded twice over its cores tests ran up to six times slower than
# measured (tst_profileRestore, which writes gigabytes, 114 s idle and 677 s at a load of 13 to 25),
# and a test that runs its imports on all cores slows down more on two. A test the file does not
# list gets the ten minutes, as any test under a minute does.
#
# The check fails a run in which a test took more than three quarters of its limit: seven and a
# half times its measured time, which a busy machine alone does not reach, so the test grew and
# wants measuring again before it runs into its limit. It also fails for a test without a measured
# time that took a minute or more, where its time would change its limit. A new test under a minute
# passes unlisted: failing each new test would fail the test command for work on other things.

set(QUILM_TEST_TIMES_FILE ${CMAKE_CURRENT_LIST_DIR}/testTimes.txt)
set(QUILM_TEST_TIME_CHECK_PERCENT 75)
# From this many seconds a test gets forty minutes, and needs a measured time.
set(QUILM_TEST_LONG_SECONDS 60)

# Sets QUILM_TEST_TIME_<name> to each measured test's whole seconds.
function(quilm_read_test_times)
    file(STRINGS ${QUILM_TEST_TIMES_FILE} lines REGEX "^tst_")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^(tst_[A-Za-z0-9_]+) +([0-9]+)$")
            message(FATAL_ERROR "${QUILM_TEST_TIMES_FILE}: not \"<test> <seconds>\": ${line}")
        endif()
        set(QUILM_TEST_TIME_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
    endforeach()
endfunction()

# The CTest limit in seconds of a test measured at seconds (empty: not measured, the floor).
function(quilm_test_limit seconds out)
    set(limit 600)
    if(NOT "${seconds}" STREQUAL "")
        math(EXPR times "${seconds} * 10")
        if(times GREATER limit)
            set(limit ${times})
        endif()
        if(seconds GREATER_EQUAL QUILM_TEST_LONG_SECONDS AND limit LESS 2400)
            set(limit 2400)
        endif()
    endif()
    set(${out} ${limit} PARENT_SCOPE)
endfunction()

# For the scripts run after the tests: reads the times of the last run in the build folder (BUILD_DIR,
# by default ./build) from CTest's log of it, LastTest.log. (Its CTestCostData.txt is no measure: CTest
# blends the COST set from testTimes.txt into it.) Sets QUILM_RUN_TESTS to the names of the tests run,
# QUILM_RUN_TIME_<name> to each one's whole seconds, rounded up, and QUILM_RUN_PASSED_<name>.
function(quilm_read_run_times)
    set(folder build)
    if(DEFINED BUILD_DIR)
        set(folder ${BUILD_DIR})
    endif()
    get_filename_component(log ${folder}/Testing/Temporary/LastTest.log ABSOLUTE)
    if(NOT EXISTS ${log})
        message(FATAL_ERROR "No ${log}: run the tests first.")
    endif()
    # A test's entry: "3/321 Test: tst_name", its output up to "<end of output>", then
    # "Test time =   1.24 sec" and "Test Passed." or "Test Failed.".
    file(STRINGS ${log} lines REGEX "^[0-9]+/[0-9]+ Test: |^<end of output>$|^Test time = |^Test (Passed|Failed)")
    set(names "")
    set(name "")
    set(afterOutput FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9]+/[0-9]+ Test: (tst_[A-Za-z0-9_]+)$")
            set(name ${CMAKE_MATCH_1})
            set(seconds "")
        elseif(line STREQUAL "<end of output>")
            set(afterOutput TRUE)
            continue()
        elseif(name AND afterOutput AND line MATCHES "^Test time = +([0-9]+)(\\.([0-9]+))? sec$")
            set(seconds ${CMAKE_MATCH_1})
            if(CMAKE_MATCH_3 MATCHES "[1-9]" OR seconds EQUAL 0)
                math(EXPR seconds "${seconds} + 1")
            endif()
        elseif(name AND NOT seconds STREQUAL "" AND line MATCHES "^Test (Passed|Failed)")
            list(APPEND names ${name})
            set(QUILM_RUN_TIME_${name} ${seconds} PARENT_SCOPE)
            if(CMAKE_MATCH_1 STREQUAL "Passed")
                set(QUILM_RUN_PASSED_${name} TRUE PARENT_SCOPE)
            else()
                set(QUILM_RUN_PASSED_${name} FALSE PARENT_SCOPE)
            endif()
            set(name "")
        endif()
        set(afterOutput FALSE)
    endforeach()
    set(QUILM_RUN_TESTS ${names} PARENT_SCOPE)
endfunction()
