# Writes the ctest tests of one Qt Test program, one per test function:
#   cmake -D TEST_PROGRAM=... -D TEST_NAME=... -D LIST_FILE=... -P discover_functions.cmake
# The program lists its functions with -functions; given a function's name, it runs that one
# alone (with initTestCase and cleanupTestCase around it).
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${TEST_PROGRAM}" -functions
  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} -functions failed (${result}):\n${listed}${errors}")
endif()

string(REPLACE "\n" ";" lines "${listed}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(function "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test(\"${TEST_NAME}.${function}\" \"${TEST_PROGRAM}\" \"${function}\")\n"
      "set_tests_properties(\"${TEST_NAME}.${function}\" PROPERTIES LABELS gui TIMEOUT 300"
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} -functions listed no test function:\n${listed}")
endif()
file(WRITE "${LIST_FILE}" "${script}")
