# A layer is one static library built from every source below its folder, so that adding a
# file needs no edit here.
# EXCLUDE names sub-folders that belong to another library; DIRS limits the glob to sub-folders.
function(ravlo_add_layer name)
  cmake_parse_arguments(ARG "" "" "LINK;EXCLUDE;DIRS" ${ARGN})
  set(patterns)
  if(ARG_DIRS)
    foreach(dir ${ARG_DIRS})
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    endforeach()
  else()
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  foreach(dir ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(NOT sources)
    # A layer without sources yet still links.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ravlo_settings)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# A test program's files compiled in batches (RAVLO_UNITY_TESTS). Files with compile definitions
# of their own are compiled alone; so is one marked SKIP_UNITY_BUILD_INCLUSION.
function(ravlo_batch_test_files target)
  if(RAVLO_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RAVLO_UNITY_TESTS_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ takes an included test file for a header and warns of its fixtures in anonymous namespaces.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One test program per layer from every *_test.cpp below the folder. BATCHED compiles its files in
# batches (ravlo_batch_test_files): only for a program whose files' local names do not collide.
function(ravlo_add_test_program name)
  cmake_parse_arguments(ARG "BATCHED" "" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_BATCHED)
    ravlo_batch_test_files(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} ravlo_test_support GTest::gmock GTest::gtest ravlo_settings)
  ravlo_add_test_suites(${name})
endfunction()
