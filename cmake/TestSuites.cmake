# CTest runs each suite of a test program in one process: a sanitized program takes seconds to
# start (most of it the sanitizers' set-up), which one process per test paid some 2,700 times.
# A suite's tests share a fixture and run in one process when the program is run by hand too.
# SPLIT names (a regular expression) suites of long tests that run a process per test instead.
function(ravlo_add_test_suites target)
  cmake_parse_arguments(ARG "" "ENVIRONMENT;SPLIT" "" ${ARGN})
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D PREFIX=${target} -D OUT=${listed}
                             -D ENVIRONMENT=${ARG_ENVIRONMENT} -D SPLIT=${ARG_SPLIT} -P ${PROJECT_SOURCE_DIR}/cmake/ListSuites.cmake
                     BYPRODUCTS ${listed}
                     VERBATIM)
  # Before the program is built CTest finds a test that says so instead of nothing.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE ${include_file}
       "if(EXISTS [==[${listed}]==])\n  include([==[${listed}]==])\nelse()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
