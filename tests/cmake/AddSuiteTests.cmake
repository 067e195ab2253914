# Read by ctest when it starts (a test include file): lists the test suites of one binary and
# registers one ctest entry per suite, named BINARY.SUITE, which runs that suite in one process.
# Set by the include file written at configure time: VN_SUITE_BINARY, VN_SUITE_PREFIX,
# VN_SUITE_DIR (the working folder), VN_SUITE_TIMEOUT (seconds per suite).
if(NOT EXISTS "${VN_SUITE_BINARY}")
  # Built later than ctest was started: an entry that fails and says so.
  add_test("${VN_SUITE_PREFIX}_NOT_BUILT" "${VN_SUITE_PREFIX}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${VN_SUITE_BINARY}" --gtest_list_tests
  WORKING_DIRECTORY "${VN_SUITE_DIR}" TIMEOUT 120
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(WARNING "${VN_SUITE_BINARY} --gtest_list_tests failed (${listed}): ${listing_errors}")
  add_test("${VN_SUITE_PREFIX}_NOT_LISTED" "${VN_SUITE_PREFIX}_NOT_LISTED")
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end in '.' (a typed suite adds "  # TypeParam...").
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${VN_SUITE_PREFIX}.${suite}")
    add_test("${name}" "${VN_SUITE_BINARY}" "--gtest_filter=${suite}.*" "--gtest_color=no")
    set_tests_properties("${name}" PROPERTIES
      WORKING_DIRECTORY "${VN_SUITE_DIR}"
      ENVIRONMENT "QEL_SCREEN=headless;QEL_SOUND=null"
      LABELS "${VN_SUITE_PREFIX}"
      TIMEOUT "${VN_SUITE_TIMEOUT}"
      # gtest's summary line, so that a suite whose filter matched nothing does not pass.
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|0 tests from 0 test suites ran")
  endif()
endforeach()
