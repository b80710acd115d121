cmake_minimum_required(VERSION 3.25)
# Run after a test program is built: lists its cases and writes the ctest entries for them, one
# per suite (one per case for the suites in ISOLATE). Arguments: PROGRAM, NAME, OUT, ISOLATE.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

set(environment "QT_QPA_PLATFORM=offscreen")
set(script "")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite.  # TypeParam = ..." opens a suite; "  Case  # GetParam() = ..." is one of its cases
  string(REGEX REPLACE "  *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST ISOLATE)
      string(APPEND script "add_test([=[${NAME}.${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
                           "set_tests_properties([=[${NAME}.${suite}]=] PROPERTIES ENVIRONMENT [=[${environment}]=] TIMEOUT 300)\n")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$" AND suite IN_LIST ISOLATE)
    set(case "${suite}.${CMAKE_MATCH_1}")
    string(APPEND script "add_test([=[${NAME}.${case}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${case}]=])\n"
                         "set_tests_properties([=[${NAME}.${case}]=] PROPERTIES ENVIRONMENT [=[${environment}]=] TIMEOUT 120)\n")
  endif()
endforeach()
file(WRITE ${OUT} "${script}")
