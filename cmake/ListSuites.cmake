# Run after a test program is built: asks it for its tests and writes a CTest file that adds one
# test per suite, run as `PROGRAM --gtest_filter=Suite.*`.
# -D PROGRAM=... -D PREFIX=... -D OUT=... [-D ENVIRONMENT=...]
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}\n${listing}")
endif()
# Comments name parameters, which may hold anything; no test name holds a semicolon.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line starts at the margin and ends with a dot; its tests are indented below it.
  if(line MATCHES "^([^ \t][^ \t]*)\\.[ \t]*$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${PREFIX}/${suite}")
    string(APPEND content "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
    if(ENVIRONMENT)
      string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
    endif()
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no test suite")
endif()
file(WRITE "${OUT}" "${content}")
