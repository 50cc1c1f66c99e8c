# CTest runs a few suites of a test program in one process (RAVLO_TEST_SUITES_PER_PROCESS in a
# row): a sanitized program takes a second or more to start and end (the sanitizers' set-up and the
# leak checker's last scan), which one process per test paid some 2,700 times and one per suite
# still some 600. A group's suites share the process as a suite's tests do: each fixture sets up
# what it needs.
# SPLIT names (a regular expression) suites of long tests that run a process per test instead; SKIP
# names those of them that CTest runs in another way (on the X server, say), so not here as well.
set(RAVLO_TEST_SUITES_PER_PROCESS 4 CACHE STRING "Test suites run in one process by CTest")
function(ravlo_add_test_suites target)
  cmake_parse_arguments(ARG "" "ENVIRONMENT;SPLIT;SKIP" "" ${ARGN})
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D PREFIX=${target} -D OUT=${listed}
                             -D ENVIRONMENT=${ARG_ENVIRONMENT} -D SPLIT=${ARG_SPLIT} -D SKIP=${ARG_SKIP}
                             -D GROUP=${RAVLO_TEST_SUITES_PER_PROCESS} -P ${PROJECT_SOURCE_DIR}/cmake/ListSuites.cmake
                     BYPRODUCTS ${listed}
                     VERBATIM)
  # Before the program is built CTest finds a test that says so instead of nothing.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE ${include_file}
       "if(EXISTS [==[${listed}]==])\n  include([==[${listed}]==])\nelse()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
